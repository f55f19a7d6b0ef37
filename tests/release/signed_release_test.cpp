// Signed releases end to end through the two tools: ostrak_release makes a
// key and signs a tree, ostrak_fetch --key checks the served tree the way a
// keyed installer sees it.
#include "ReleaseTool.h"
#include "platform/Files.h"
#include "signature/ReleaseManifest.h"
#include "signature/Sha256.h"
#include "signature/TrustedRelease.h"
#include "support/HttpServers.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ostrak;

namespace {

uint64_t Now() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count());
}

ReleaseManifest ReadManifest(const TempDir& out, const std::string& key) {
    ReleaseManifest m;
    std::string why;
    EXPECT_TRUE(VerifyRelease(key, TempDir::Read(out.File("crc/release.manifest")),
                              TempDir::Read(out.File("crc/release.sig")), m, why))
        << why;
    return m;
}

TEST(SignedRelease, KeygenSignAndRepublish) {
    TempDir keys, source, out, plain;
    const std::string keyFile = keys.File("publisher.pem");
    ProcessResult r = RunRelease({"--keygen", keyFile});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    ASSERT_EQ(r.Out.size(), 45u) << r.Out; // 32 bytes in base64 and a newline
    EXPECT_NE(r.Err.find("public key"), std::string::npos) << r.Err; // labelled apart
    const std::string key = r.Out.substr(0, 44);
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string pem = TempDir::Read(keyFile);
    EXPECT_EQ(pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);

    r = RunRelease({"--keygen", keyFile}); // never overwritten
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("never overwritten"), std::string::npos) << r.Err;
    EXPECT_EQ(TempDir::Read(keyFile), pem);

    WriteFixedFiles(source);
    source.Write("a.pak", RandomBytes(200000, 2));
    source.Write("release.manifest", "ours, not the publisher's");
    const uint64_t before = Now();
    r = RunRelease({source.Path(), out.Path(), "--sign", keyFile});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Err.find("release.manifest is not copied"), std::string::npos) << r.Err;
    const ReleaseManifest first = ReadManifest(out, key);
    EXPECT_GE(first.Serial, before);
    EXPECT_LE(first.Serial, Now());
    EXPECT_EQ(first.Format, 2);
    EXPECT_EQ(first.Expires, static_cast<int64_t>(first.Serial) + 30 * 86400);
    EXPECT_EQ(first.Product + " " + first.Channel, "ostrak stable");
    std::vector<std::string> names;
    for (const ManifestEntry& e : first.Files) {
        names.push_back(e.Name);
        const std::string served = TempDir::Read(out.File("crc/" + e.Name));
        EXPECT_EQ(e.Size, static_cast<int64_t>(served.size())) << e.Name;
        EXPECT_EQ(e.Sha256Hex, Sha256::Hex(Sha256::Of(served))) << e.Name;
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"CGZipLibrary.dll", "Unzip32.dll", "a.pak", "dta.lst",
                                        "gdiplus.dll", "index.php", "ostrak.exe"}));
    EXPECT_EQ(FolderNames(out.File("crc")).size(), names.size() + 2);

    // Published again at once: the serial still grows.
    r = RunRelease({source.Path(), out.Path(), "--sign", keyFile});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_GT(ReadManifest(out, key).Serial, first.Serial);

    // Without --sign the tree is as it always was (the source's
    // release.manifest is then a game file like any other).
    r = RunRelease({source.Path(), plain.Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_FALSE(Files::Exists(plain.File("crc/release.sig")));
    EXPECT_EQ(TempDir::Read(plain.File("crc/release.manifest")), "ours, not the publisher's");

    // Key files refused before anything is written; an encrypted key signs
    // with its passphrase only.
    TempDir empty;
    keys.Write("pass", "correct horse\n");
    keys.Write("wrong", "wrong horse\n");
    ASSERT_EQ(
        RunRelease({"--keygen", keys.File("locked.pem"), "--passphrase-file", keys.File("pass")})
            .ExitCode,
        0);
    EXPECT_EQ(TempDir::Read(keys.File("locked.pem")).rfind("-----BEGIN ENCRYPTED", 0), 0u);
    const struct {
        std::string KeyFile;
        mode_t Mode;
        std::vector<std::string> More;
        const char* Err; // nullptr: signed
    } keyFiles[] = {
        {source.File("a.pak"), 0644, {}, "group or others may read this private key (mode 644)"},
        {keyFile, 0604, {}, "group or others may read this private key (mode 604)"},
        {source.File("a.pak"), 0600, {}, "not an Ed25519 private key"},
        {keys.File("locked.pem"),
         0600,
         {"--passphrase-file", keys.File("wrong")},
         "wrong passphrase"},
        {keys.File("locked.pem"), 0600, {"--passphrase-file", keys.File("pass")}, nullptr},
    };
    for (const auto& k : keyFiles) {
        ASSERT_EQ(::chmod(k.KeyFile.c_str(), k.Mode), 0);
        std::vector<std::string> args = {source.Path(), empty.File("out"), "--sign", k.KeyFile};
        args.insert(args.end(), k.More.begin(), k.More.end());
        r = RunRelease(args);
        EXPECT_EQ(r.ExitCode, k.Err ? 1 : 0) << k.KeyFile << r.Err;
        EXPECT_EQ(Files::Exists(empty.File("out")), !k.Err) << k.KeyFile;
        if (k.Err) {
            EXPECT_NE(r.Err.find(k.Err), std::string::npos) << r.Err;
        }
    }
    for (const char* days : {"0", "3651", "x"})
        EXPECT_EQ(RunRelease({source.Path(), out.Path(), "--sign", keyFile, "--expires-days", days})
                      .ExitCode,
                  2)
            << days;
}

// --resign: a new serial and expiry for the tree as published, in the same
// swap; a tree that no longer matches its manifest is refused untouched.
TEST(SignedRelease, ResignKeepsTheFilesAndRefusesAChangedTree) {
    TempDir keys, source, out;
    const std::string key = RunRelease({"--keygen", keys.File("k.pem")}).Out.substr(0, 44);
    WriteFixedFiles(source);
    source.Write("a.pak", RandomBytes(5000, 4));
    ASSERT_EQ(RunRelease({source.Path(), out.Path(), "--sign", keys.File("k.pem")}).ExitCode, 0);
    const ReleaseManifest first = ReadManifest(out, key);
    const std::string list = TempDir::Read(out.File("crc/dta.lst"));

    ProcessResult r = RunRelease(
        {"--resign", out.Path(), "--sign", keys.File("k.pem"), "--expires-days", "3650"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const ReleaseManifest second = ReadManifest(out, key);
    EXPECT_GT(second.Serial, first.Serial);
    const int64_t signedAt = second.Expires - 3650 * 86400; // the clock, not the serial
    EXPECT_GE(signedAt, static_cast<int64_t>(first.Serial));
    EXPECT_LE(signedAt, static_cast<int64_t>(Now()));
    ASSERT_EQ(second.Files.size(), first.Files.size());
    for (size_t i = 0; i < first.Files.size(); ++i)
        EXPECT_EQ(second.Files[i].Sha256Hex, first.Files[i].Sha256Hex) << first.Files[i].Name;
    EXPECT_EQ(TempDir::Read(out.File("crc/dta.lst")), list);
    EXPECT_NE(r.Out.find("Re-signed"), std::string::npos) << r.Out;

    const std::string manifest = TempDir::Read(out.File("crc/release.manifest"));
    out.Write("crc/a.pak", "changed");
    r = RunRelease({"--resign", out.Path(), "--sign", keys.File("k.pem")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("a.pak: differs from its signed release.manifest"), std::string::npos)
        << r.Err;
    EXPECT_EQ(TempDir::Read(out.File("crc/release.manifest")), manifest);
    EXPECT_EQ(FolderNames(out.Path()), std::vector<std::string>{"crc"}); // no tree left
}

TEST(SignedRelease, FetchKeyChecksEveryServedFileAndTheSignature) {
    TempDir keys, source, out;
    const std::string key = RunRelease({"--keygen", keys.File("k.pem")}).Out.substr(0, 44);
    const std::string otherKey = RunRelease({"--keygen", keys.File("o.pem")}).Out.substr(0, 44);
    WriteFixedFiles(source);
    source.Write("a.pak", RandomBytes(300000, 3));
    ASSERT_EQ(RunRelease({source.Path(), out.Path(), "--sign", keys.File("k.pem")}).ExitCode, 0);
    const uint64_t serial = ReadManifest(out, key).Serial;
    PythonHttpServer server(out.Path());

    ProcessResult r = RunProcess({OSTRAK_FETCH_EXE, "--key", key, server.Address()});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, "serial " + std::to_string(serial) +
                         ": 7 files, signature good\nOK  CGZipLibrary.dll\nOK  Unzip32.dll\nOK  "
                         "a.pak\nOK  dta.lst\nOK  gdiplus.dll\nOK  index.php\nOK  ostrak.exe\n");

    std::string pak = TempDir::Read(out.File("crc/a.pak"));
    pak[pak.size() / 2] ^= 1;
    ASSERT_TRUE(Files::WriteWholeFile(out.File("crc/a.pak"), pak));
    r = RunProcess({OSTRAK_FETCH_EXE, "--key", key, server.Address()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Out.find("\nBAD a.pak\nOK  dta.lst\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Err.find("1 of 7 files do not match the signed manifest"), std::string::npos)
        << r.Err;

    r = RunProcess({OSTRAK_FETCH_EXE, "--key", otherKey, server.Address()});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("not trusted: the signature does not match"), std::string::npos) << r.Err;
    // The second of two keys is taken; a staging release is refused by it.
    r = RunProcess({OSTRAK_FETCH_EXE, "--key", otherKey + "," + key, server.Address()});
    EXPECT_NE(r.Out.find(": 7 files, signature good\n"), std::string::npos) << r.Err;
    ASSERT_EQ(RunRelease(
                  {source.Path(), out.Path(), "--sign", keys.File("k.pem"), "--channel", "staging"})
                  .ExitCode,
              0);
    r = RunProcess({OSTRAK_FETCH_EXE, "--key", key, server.Address()});
    EXPECT_NE(r.Err.find("not trusted: release.manifest is for ostrak staging, not ostrak stable"),
              std::string::npos)
        << r.Err;

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{OSTRAK_FETCH_EXE, "--key", key},
          std::vector<std::string>{OSTRAK_FETCH_EXE, "--key", key, "[::1]:80"}}) {
        r = RunProcess(bad);
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
    }
}

} // namespace
