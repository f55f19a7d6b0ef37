// The signature library against published vectors (FIPS 180 for SHA-256,
// RFC 8032 for Ed25519, RFC 4648 for base64), the manifest's strict reader,
// and a body refused by its observer while it streams through BodyFile.
#include "http/BodyFile.h"
#include "signature/Base64.h"
#include "signature/BodyDigest.h"
#include "signature/Ed25519.h"
#include "signature/ReleaseManifest.h"
#include "signature/Sha256.h"
#include "signature/TrustedRelease.h"
#include "support/FolderNames.h"
#include "support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ostrak;

namespace {

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(Sha256, KnownDigestsInOnePieceAndSplitAtEveryByte) {
    const struct {
        std::string Input;
        const char* Hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    Sha256 sha;
    for (const auto& c : cases) {
        EXPECT_EQ(Sha256::Hex(Sha256::Of(c.Input)), c.Hex) << c.Input.size();
        if (c.Input.size() > 100)
            continue;
        for (size_t cut = 0; cut <= c.Input.size(); ++cut) {
            sha.Update(std::string_view(c.Input).substr(0, cut));
            sha.Update(std::string_view(c.Input).substr(cut));
            EXPECT_EQ(Sha256::Hex(sha.Final()), c.Hex) << c.Input << " cut at " << cut;
        }
    }
}

TEST(Base64, EncodesDecodesAndRefusesAnythingNotCanonical) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
    for (const char* bad : {"Zg=", "Zg===", "Zg==Zg==", "Zh==", "Zm9=", "Z!==", " Zg==", "Zg==\n",
                            "=Zg=", "Zm9vY", "-_8A"})
        EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
}

// RFC 8032, section 7.1, test 1 (empty message) and test 2 (one byte).
TEST(Ed25519, RfcVectorsSignAndVerifyAndAnyChangeFails) {
    const std::string pkcs8Prefix = FromHex("302e020100300506032b657004220420");
    const struct {
        const char* Secret;
        const char* Public;
        const char* Message;
        const char* Signature;
    } cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const auto& c : cases) {
        const std::string pem = "-----BEGIN PRIVATE KEY-----\n" +
                                Base64Encode(pkcs8Prefix + FromHex(c.Secret)) +
                                "\n-----END PRIVATE KEY-----\n";
        const std::string message = FromHex(c.Message);
        std::string publicKey, signature;
        ASSERT_TRUE(Ed25519PublicKeyOf(pem, publicKey));
        EXPECT_EQ(publicKey, FromHex(c.Public));
        ASSERT_TRUE(Ed25519Sign(pem, message, signature));
        EXPECT_EQ(signature, FromHex(c.Signature));
        EXPECT_TRUE(Ed25519Verify(publicKey, message, signature));

        std::string otherMessage = message + "x", otherSignature = signature, otherKey = publicKey;
        otherSignature[10] ^= 1;
        otherKey[0] ^= 1;
        EXPECT_FALSE(Ed25519Verify(publicKey, otherMessage, signature));
        EXPECT_FALSE(Ed25519Verify(publicKey, message, otherSignature));
        EXPECT_FALSE(Ed25519Verify(otherKey, message, signature));
        EXPECT_FALSE(Ed25519Verify(publicKey.substr(1), message, signature));
        EXPECT_FALSE(Ed25519Verify(publicKey, message, signature.substr(1)));
    }
    ErrorRecord failure;
    std::string unused;
    EXPECT_FALSE(Ed25519Sign("not a key", "m", unused, &failure));
    EXPECT_EQ(failure.Source, "Ed25519.Sign");

    Ed25519KeyPair a, b;
    ASSERT_TRUE(Ed25519Generate(a));
    ASSERT_TRUE(Ed25519Generate(b));
    EXPECT_NE(a.PublicKey, b.PublicKey);
    ASSERT_TRUE(Ed25519PublicKeyOf(a.PrivatePem, unused));
    EXPECT_EQ(unused, a.PublicKey);
}

const std::string Hash1(64, 'a');
const std::string Hash2 = std::string(63, '0') + "f";

TEST(ReleaseManifest, FormatsReadsBackAndRefusesEveryMalformedLine) {
    ReleaseManifest m;
    m.Serial = 1765104000;
    m.Expires = 1767696000;
    m.Product = "ostrak";
    m.Channel = "stable";
    m.KeyId = "0123456789abcdef";
    m.Files = {{Hash2, 7, "ostrak.exe"}, {Hash1, 0, "a.pak"}};
    const std::string text = FormatManifest(m);
    EXPECT_EQ(text, "ostrak-release-manifest 2\nserial 1765104000\nexpires 1767696000\nproduct "
                    "ostrak stable\nkey 0123456789abcdef\n" +
                        Hash1 + " 0 a.pak\n" + Hash2 + " 7 ostrak.exe\n");
    ReleaseManifest read;
    std::string error;
    ASSERT_TRUE(ParseManifest(text, read, error)) << error;
    EXPECT_EQ(read.Serial, 1765104000u);
    EXPECT_EQ(read.Expires, 1767696000);
    EXPECT_EQ(read.Channel + read.KeyId, "stable0123456789abcdef");
    ASSERT_NE(read.Find("ostrak.exe"), nullptr);
    EXPECT_EQ(read.Find("ostrak.exe")->Size, 7);
    EXPECT_EQ(read.Find("ostrak.exe")->Sha256Hex, Hash2);
    EXPECT_EQ(read.Find("b.pak"), nullptr);

    const std::string head = "ostrak-release-manifest 1\nserial 5\n";
    const std::string v2 = "ostrak-release-manifest 2\nserial 5\nexpires 9\n";
    const std::string tail = "product ostrak stable\nkey 0123456789abcdef\n";
    const struct {
        std::string Text;
        const char* Error;
    } bad[] = {
        {"", "line 0"},
        {"ostrak-release-manifest 1\n", "line 1"},
        {"ostrak-release-manifest 3\nserial 5\n", "line 1"},
        {"ostrak-release-manifest 2\nserial 5\n", "line 2"},
        {"ostrak-release-manifest 1\nserial 0\n", "line 2"},
        {"ostrak-release-manifest 1\nserial 05\n", "line 2"},
        {"ostrak-release-manifest 1\nserial -5\n", "line 2"},
        {"ostrak-release-manifest 1\nserial 9223372036854775808\n", "line 2"},
        {"ostrak-release-manifest 1\nserial 18446744073709551615\n", "line 2"},
        {"ostrak-release-manifest 1\nserial 5", "line 2"},
        {"ostrak-release-manifest 2\nserial 5\nexpires 0\n" + tail, "line 3"},
        {v2 + "product ostrak\nkey 0123456789abcdef\n", "line 4"},
        {v2 + "product ostrak Stable\nkey 0123456789abcdef\n", "line 4"},
        {v2 + "product ostrak stable\nkey 0123456789abcde\n", "line 5"},
        {v2 + "product ostrak stable\nkey 0123456789ABCDEF\n", "line 5"},
        {v2 + tail + Hash1 + " 9223372036854775808 a.pak\n", "line 6"},
        {head + Hash1 + " 1 a.pak", "line 3"},
        {head + Hash1 + " 1\n", "line 3"},
        {head + Hash1.substr(1) + " 1 a.pak\n", "line 3"},
        {head + "A" + Hash1.substr(1) + " 1 a.pak\n", "line 3"},
        {head + Hash1 + " +1 a.pak\n", "line 3"},
        {head + Hash1 + " 01 a.pak\n", "line 3"},
        {head + Hash1 + " 1 \n", "line 3"},
        {head + Hash1 + " 1 a\tb\n", "line 3"},
        {head + Hash1 + " 1 b.pak\n" + Hash1 + " 1 a.pak\n", "line 4"},
        {head + Hash1 + " 1 a.pak\n" + Hash1 + " 1 a.pak\n", "line 4"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(ParseManifest(c.Text, read, error)) << c.Text;
        EXPECT_EQ(error.rfind(c.Error, 0), 0u) << c.Text << " gave: " << error;
    }
    // The largest serial still reads; format 1 has no expiry.
    ASSERT_TRUE(
        ParseManifest("ostrak-release-manifest 1\nserial 9223372036854775807\n", read, error));
    EXPECT_EQ(read.Serial, 9223372036854775807u);
    EXPECT_EQ(read.Format, 1);
}

// A manifest of one file, signed by key, as the publisher's tool writes it.
ReleaseManifest OneFileManifest(const Ed25519KeyPair& key, uint64_t serial) {
    ReleaseManifest m;
    m.Serial = serial;
    m.Expires = static_cast<int64_t>(serial) + 100;
    m.Product = "ostrak";
    m.Channel = "stable";
    m.KeyId = KeyFingerprint(key.PublicKey);
    m.Files = {{Hash1, 3, "a.pak"}};
    return m;
}

std::string SignatureOf(const Ed25519KeyPair& key, const std::string& text) {
    std::string signature;
    EXPECT_TRUE(Ed25519Sign(key.PrivatePem, text, signature));
    return SignatureText(signature);
}

TEST(TrustedRelease, OnlyTheExactSignedBytesUnderTheRightKeyAreTaken) {
    Ed25519KeyPair key, other;
    ASSERT_TRUE(Ed25519Generate(key));
    ASSERT_TRUE(Ed25519Generate(other));
    const std::string text = FormatManifest(OneFileManifest(key, 42));
    const std::string keyText = Base64Encode(key.PublicKey);
    const std::string sigText = SignatureOf(key, text);

    ReleaseManifest out;
    std::string why;
    ASSERT_TRUE(VerifyRelease(" " + keyText + "\n", text, sigText, out, why)) << why;
    EXPECT_EQ(out.Serial, 42u);
    EXPECT_TRUE(VerifyRelease(keyText, text, sigText.substr(0, sigText.size() - 1), out, why));

    std::string changed = text;
    changed[changed.find("42")] = '9';
    const std::string four = keyText + "," + keyText + "," + keyText + "," + keyText;
    const struct {
        std::string Key, Text, Sig;
        const char* Why;
    } refused[] = {
        {keyText, changed, sigText, "the signature does not match"},
        {Base64Encode(other.PublicKey), text, sigText, "the signature does not match"},
        {keyText, text, "", "release.sig is not"},
        {keyText, text, sigText + "\n", "release.sig is not"},
        {keyText.substr(4), text, sigText, "the public key"},
        {"", text, sigText, "the public key"},
        {four + "," + keyText, text, sigText, "the public keys are not 1 to 4"},
        {keyText + ",", text, sigText, "the public keys are not 1 to 4"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(VerifyRelease(c.Key, c.Text, c.Sig, out, why)) << c.Why;
        EXPECT_EQ(why.rfind(c.Why, 0), 0u) << why;
    }
    EXPECT_TRUE(VerifyRelease(four, text, sigText, out, why)) << why;
    // Signed but malformed: still refused.
    const std::string junk = "serial 1\n";
    EXPECT_FALSE(VerifyRelease(keyText, junk, SignatureOf(key, junk), out, why));
    EXPECT_EQ(why.rfind("release.manifest, line 1", 0), 0u) << why;
}

// The rules after the signature, each at its limit and one past it. The
// release is signed by the second of two keys.
TEST(TrustedRelease, RulesOfFormatProductExpirySerialAndKeyLine) {
    Ed25519KeyPair key, other;
    ASSERT_TRUE(Ed25519Generate(key));
    ASSERT_TRUE(Ed25519Generate(other));
    const int64_t now = 1800000000;
    const uint64_t serial = now;
    const auto lead = static_cast<uint64_t>(MaxSerialLead);
    const struct {
        const char* What;
        std::function<void(ReleaseManifest&, TrustRules&)> Change;
        std::string Why; // "" = trusted
    } cases[] = {
        {"as published", [](ReleaseManifest&, TrustRules&) {}, ""},
        {"expires a second from now", [&](ReleaseManifest& m, TrustRules&) { m.Expires = now + 1; },
         ""},
        {"expires now", [&](ReleaseManifest& m, TrustRules&) { m.Expires = now; },
         "release.manifest expired at 1800000000 (the clock says 1800000000)"},
        {"serial a year ahead",
         [&](ReleaseManifest& m, TrustRules&) { m.Serial = serial + lead, m.Expires = now + 9; },
         ""},
        {"serial a year and a second ahead",
         [&](ReleaseManifest& m, TrustRules&) {
             m.Serial = serial + lead + 1, m.Expires = now + 9;
         },
         "serial 1831536001 is more than a year ahead of the clock (1800000000)"},
        {"floor at the serial", [&](ReleaseManifest&, TrustRules& r) { r.MinSerial = serial; }, ""},
        {"floor above it", [&](ReleaseManifest&, TrustRules& r) { r.MinSerial = serial + 1; },
         "serial 1800000000 is below this build's floor 1800000001"},
        {"installed equal", [&](ReleaseManifest&, TrustRules& r) { r.InstalledSerial = serial; },
         ""},
        {"installed newer",
         [&](ReleaseManifest&, TrustRules& r) { r.InstalledSerial = serial + 1; },
         "serial 1800000000 is older than the installed release's 1800000001"},
        {"wrong channel", [](ReleaseManifest& m, TrustRules&) { m.Channel = "staging"; },
         "release.manifest is for ostrak staging, not ostrak stable"},
        {"wrong product", [](ReleaseManifest& m, TrustRules&) { m.Product = "other"; },
         "release.manifest is for other stable, not ostrak stable"},
        {"key line names the other key",
         [&](ReleaseManifest& m, TrustRules&) { m.KeyId = KeyFingerprint(other.PublicKey); },
         "release.manifest names key " + KeyFingerprint(other.PublicKey) +
             " but is signed by key " + KeyFingerprint(key.PublicKey)},
        {"the required names present",
         [](ReleaseManifest&, TrustRules& r) { r.RequiredNames = {"a.pak"}; }, ""},
        {"a required name absent",
         [](ReleaseManifest&, TrustRules& r) {
             r.RequiredNames = {"a.pak", "index.php"};
         },
         "release.manifest does not name index.php"},
    };
    for (const auto& c : cases) {
        ReleaseManifest m = OneFileManifest(key, serial);
        TrustRules rules{Base64Encode(other.PublicKey) + "," + Base64Encode(key.PublicKey),
                         "stable",
                         0,
                         0,
                         now,
                         {}};
        c.Change(m, rules);
        const std::string text = FormatManifest(m);
        ReleaseManifest out;
        TrustRefusal refused;
        EXPECT_EQ(TrustRelease(rules, text, SignatureOf(key, text), out, refused), c.Why.empty())
            << c.What;
        EXPECT_EQ(refused.Why, c.Why) << c.What;
        EXPECT_EQ(refused.Expired, c.Why.find("expired") != std::string::npos) << c.What;
    }
    // Format 1, validly signed, is refused whatever it holds.
    const std::string v1 = "ostrak-release-manifest 1\nserial 1800000000\n";
    ReleaseManifest out;
    TrustRefusal refused;
    EXPECT_FALSE(TrustRelease({Base64Encode(key.PublicKey), "stable", 0, 0, now, {}}, v1,
                              SignatureOf(key, v1), out, refused));
    EXPECT_EQ(refused.Why, "release.manifest is format 1, without an expiry; format 2 is needed");
}

// BodyFile with a BodyDigest: the body is hashed in whatever pieces it
// arrives, and a body that differs in size or content never replaces the
// target.
TEST(BodyDigest, RefusesAWrongBodyBeforeItReplacesTheTarget) {
    TempDir dir;
    const std::string target = dir.File("game.pak");
    // Past what the hashing thread may lag behind, so the UI side waits too.
    const std::string good(BodyDigest::MaxPendingBytes + 3 * BodyFile::MinWrite + 17, 'g');
    const ManifestEntry entry{Sha256::Hex(Sha256::Of(good)), static_cast<int64_t>(good.size()),
                              "game.pak"};
    std::string wrong = good;
    wrong[BodyFile::MinWrite + 5] = 'w';
    const struct {
        const char* What;
        std::string Body;
        std::optional<ManifestEntry> Expected;
        bool Stored;
    } cases[] = {
        {"matching", good, entry, true},
        {"one byte changed", wrong, entry, false},
        {"one byte short", good.substr(1), entry, false},
        {"one byte long", good + "g", entry, false},
        {"nothing expected", wrong, std::nullopt, true},
    };
    for (const auto& c : cases) {
        dir.Write("game.pak", "old");
        BodyDigest digest;
        digest.Expect(c.Expected);
        BodyFile body;
        body.SetObserver(&digest);
        ASSERT_TRUE(body.Begin(target));
        for (size_t at = 0; at < c.Body.size(); at += 4001)
            ASSERT_TRUE(body.Append(std::string_view(c.Body).substr(at, 4001)));
        ErrorRecord failure;
        EXPECT_EQ(body.Finish(&failure), c.Stored) << c.What;
        EXPECT_EQ(TempDir::Read(target), c.Stored ? c.Body : "old") << c.What;
        EXPECT_EQ(digest.Refused(), c.Stored ? 0 : 1) << c.What;
        if (!c.Stored) {
            EXPECT_EQ(failure.Source, "BodyDigest.BodyComplete") << c.What;
            EXPECT_EQ(failure.Description.rfind("game.pak: ", 0), 0u) << failure.Description;
        }
        EXPECT_EQ(FolderNames(dir.Path()).size(), 1u) << c.What; // no temporary file left
    }
}

} // namespace
