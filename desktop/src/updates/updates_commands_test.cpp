/*
 * Runs both update commands through their rows against a fake cloud that plays the release site. A
 * test queues the signed catalogue and, where a download is expected, the installer, invokes a
 * command, then compares the reply, the requests seen and the folder's content. Since the commands
 * cache nothing, a catalogue answer has to be queued for each run that should reach one.
 */
#include "desktop/src/updates/updates_commands.hpp"

#include "core/ascii.hpp"
#include "core/base64.hpp"
#include "platform/sha256.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/updates/catalog.hpp"
#include "desktop/src/updates/update_save.hpp"
#include "support/fake_cloud.hpp"
#include "support/release_signer.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace orvane::desktop::updates {
namespace {

namespace fs = std::filesystem;
using host::Json;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Must equal the path of the fixture's release base followed by the catalogue's file name, or the
// queued answer would not match the request.
const std::string kCatalogPath = "/releases/cli/veltra-update-v1.json";
// The s suffix keeps the embedded zero byte, at which a plain C string would end. All 40 bytes
// therefore pass through the download, including one that is not valid UTF-8.
const std::string kInstaller = "MZ installer bytes\x00\xff of the next release"s;
const std::string kFile = "orvane-veltra-windows-x64-0.2.0-preview1-setup.exe";

// The signer, and so the key pair, lasts for the whole suite, while settings and the temporary
// folder are made anew for each test. The signer is created after the base's suite set-up and
// deleted before its teardown.
class UpdateCommands : public test::FakeCloudTest {
protected:
    static void SetUpTestSuite() {
        FakeCloudTest::SetUpTestSuite();
        signer_ = new test::ReleaseSigner;
    }
    static void TearDownTestSuite() {
        delete signer_;
        FakeCloudTest::TearDownTestSuite();
    }
    void SetUp() override {
        FakeCloudTest::SetUp();
        // The values follow the field order of UpdateSettings. With 0.1.13 running, a manifest for
        // 0.2.0 offers an update and one for 0.1.13 does not.
        settings = {"https://orvane.example/releases/cli/", signer_->public_key(), "0.1.13", "windows-x64",
                    cloud_options()};
    }

    // The release site answers the catalogue of `manifest` (signed) `times` times.
    static void publish(const std::string& manifest, int times = 1) {
        cloud().reply(
            {{"method", "GET"}, {"path", kCatalogPath}, {"body", signer_->catalog(manifest)}, {"times", times}});
    }
    // The body travels as base64 because the installer's raw bytes do not fit into a JSON string.
    // Keys in `extra` are added to the answer or replace those set here.
    static void serve_installer(const std::string& bytes, Json extra = Json::object()) {
        Json spec = {{"method", "GET"}, {"path", "/releases/cli/" + kFile}, {"body_b64", core::base64_encode(bytes)}};
        spec.update(extra);
        cloud().reply(spec);
    }
    static std::vector<std::string> paths() {
        std::vector<std::string> seen;
        for (const auto& r : cloud().requests())
            seen.push_back(r.method + " " + r.path);
        return seen;
    }

    host::fake::Reply run(std::string name, Json args = Json::object()) {
        // The rows are built anew from `settings` on each call, so a test can change the settings
        // between two runs.
        auto reply = fixture.invoke(updates_commands(settings), std::move(name), std::move(args)).reply();
        if (!reply)
            ADD_FAILURE() << "no single answer";
        // A missing answer has already been recorded as a failure; the empty reply lets the test
        // go on without dereferencing an empty optional.
        return reply.value_or(host::fake::Reply{});
    }
    std::string save_error(const fs::path& destination, std::string version = "0.2.0") {
        auto reply = run("save_veltra_update", {{"version", version}, {"destination", destination.string()}});
        // A success comes back as "answered null", so one comparison serves both outcomes and an
        // unexpected success shows up in the failure message.
        return reply.error.value_or("answered " + reply.value_text);
    }
    static std::string read(const fs::path& path) {
        // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // them with a fixed list.
        std::ranges::sort(found);
        return found;
    }

    commands::fake::ContextFixture fixture;
    UpdateSettings settings;  // what the rows are made with, read when a test calls
    test::TempFolder folder;
    static test::ReleaseSigner* signer_;
};
test::ReleaseSigner* UpdateCommands::signer_ = nullptr;

TEST_F(UpdateCommands, CheckAnswersTheRunningVersionAndANewerRelease) {
    publish(test::release_manifest("0.2.0", kInstaller));
    // The reply is compared as text, so the order of the fields in the JSON shapes counts:
    // `current` before `available`, `version` before `file`.
    EXPECT_EQ(run("check_veltra_update").value_text,
              R"({"current":"0.1.13","available":{"version":"0.2.0","file":")" + kFile + R"("}})");
    publish(test::release_manifest("0.1.13", kInstaller));
    EXPECT_EQ(run("check_veltra_update").value_text, R"({"current":"0.1.13","available":null})");
    // Nothing is cached: each check fetched the catalogue, with no header of ours.
    auto sent = cloud().requests();
    // Has to stop the test on a mismatch, because the next line indexes the first request.
    ASSERT_EQ(paths(), (std::vector<std::string>{"GET " + kCatalogPath, "GET " + kCatalogPath}));
    EXPECT_FALSE(sent[0].header("Authorization"));
}

// The last row has no status of its own: its body is one byte over the limit and is refused for
// its size, which shows that the download stops early without being reported as a site failure.
TEST_F(UpdateCommands, TheSitesAnswersAreSortedIntoUnreachableAndUnexpected) {
    struct Case {
        Json reply;
        std::string_view error;
    } cases[] = {
        {{{"status", 404}}, "Сервер обновлений недоступен. Повторите попытку позже"},
        {{{"status", 503}}, "Сервер обновлений недоступен. Повторите попытку позже"},
        {{{"status", 302}, {"headers", {{"Location", "https://orvane.example/releases/cli/other.json"}}}},
         "Сервер обновлений вернул неожиданный ответ"},
        {{{"status", 203}}, "Сервер обновлений вернул неожиданный ответ"},
        {{{"body", std::string(kMaxCatalogBytes + 1, ' ')}}, "Превышен размер каталога обновлений"},
    };
    for (auto& c : cases) {
        // A row holds only what is special about its answer; the method and path common to all of
        // them are merged in here.
        c.reply.update({{"method", "GET"}, {"path", kCatalogPath}});
        cloud().reply(c.reply);
        EXPECT_EQ(run("check_veltra_update").error, std::string(c.error)) << c.reply.dump();
    }
    // Five cases must give five requests; following the 302 would have added a sixth.
    EXPECT_EQ(paths().size(), std::size(cases));  // the redirect was not followed

    // No peer at all; and the site must be HTTPS.
    settings.http.connect_to = {"orvane.example:443:127.0.0.1:1"};
    EXPECT_EQ(run("check_veltra_update").error, "Сервер обновлений недоступен. Повторите попытку позже");
    // A relative destination would be refused too, but the catalogue is fetched first, so the
    // site's failure is the one reported.
    EXPECT_EQ(save_error("relative.exe"), "Сервер обновлений недоступен. Повторите попытку позже");
    // The fetch turns loopback HTTP off whatever the settings say, so this plain address ends in
    // the same text as a site that does not answer.
    settings = {"http://127.0.0.1:1/releases/cli/", signer_->public_key(), "0.1.13", "windows-x64", {}};
    EXPECT_EQ(run("check_veltra_update").error, "Сервер обновлений недоступен. Повторите попытку позже");
}

TEST_F(UpdateCommands, SaveWritesExactlyTheVerifiedBytesUnderTheChosenName) {
    publish(test::release_manifest("0.2.0", kInstaller));
    // The 40 bytes are served in pieces of 5, so the file and its digest have to come out right
    // across several chunks.
    serve_installer(kInstaller, {{"chunk_size", 5}});
    const fs::path destination = folder.path() / "setup.exe";
    auto reply = run("save_veltra_update", {{"version", "0.2.0"}, {"destination", destination.string()}});
    ASSERT_FALSE(reply.error) << *reply.error;
    EXPECT_EQ(reply.value_text, "null");
    EXPECT_EQ(read(destination), kInstaller);
    // The finished file stands alone: the temporary name is gone once the rename is done.
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"setup.exe"});
    EXPECT_EQ(paths(), (std::vector<std::string>{"GET " + kCatalogPath, "GET /releases/cli/" + kFile}));
}

// Against a manifest size of 40, the first body is cut off at 41 bytes and the second ends at 39,
// so both fail on the count. The third has the right size and fails only on its digest.
TEST_F(UpdateCommands, ADownloadThatDiffersFromTheManifestLeavesNothing) {
    struct Case {
        std::string_view name;
        std::string body;
    } cases[] = {
        {"one byte more", kInstaller + "!"},
        {"one byte less", kInstaller.substr(1)},
        {"same size, other bytes", std::string(kInstaller.size(), 'x')},
    };
    for (const auto& c : cases) {
        publish(test::release_manifest("0.2.0", kInstaller));
        serve_installer(c.body);
        EXPECT_EQ(save_error(folder.path() / "setup.exe"), "Установщик повреждён или подменён. Файл отклонён")
            << c.name;
        EXPECT_TRUE(fs::is_empty(folder.path())) << c.name;
    }
    // A digest written in capitals is compared without regard to case.
    auto manifest = test::release_manifest("0.2.0", kInstaller);
    const auto sha = platform::sha256_hex(kInstaller);
    // The digest must occur in the manifest exactly as sha256_hex writes it: if find fails,
    // replace throws. The change is made before publish, so the signature covers the capitals.
    manifest.replace(manifest.find(sha), sha.size(), core::ascii_upper(sha));
    publish(manifest);
    serve_installer(kInstaller);
    EXPECT_EQ(save_error(folder.path() / "setup.exe"), "answered null");
}

// Every case queues the installer as well as the catalogue, because even a hopeless destination
// such as "/" is refused only after the installer's answer has opened.
TEST_F(UpdateCommands, TheDestinationIsExaminedOnlyOnceTheInstallerAnswered) {
    fs::create_directory(folder.path() / "taken-folder");
    std::ofstream(folder.path() / "taken.exe") << "mine";
    struct Case {
        std::string destination;
        std::string_view error;
    } cases[] = {
        {"x.exe", "Выберите папку для установщика"},
        {"d/x.exe", "Выберите папку для установщика"},
        {"/", "Выберите папку для установщика"},
        {(folder.path() / "taken.exe").string(), "Укажите имя нового файла для установщика"},
        {(folder.path() / "taken-folder").string(), "Укажите имя нового файла для установщика"},
        {(folder.path() / "taken-folder" / "..").string(), "Укажите имя нового файла для установщика"},
        {(folder.path() / "missing" / "x.exe").string(), "No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        publish(test::release_manifest("0.2.0", kInstaller));
        serve_installer(kInstaller);
        // The "missing" case passes the look-up, since nothing exists under that name, and fails
        // when its folder is opened, hence the system's error text and not one of the program's
        // own.
        EXPECT_EQ(save_error(c.destination), c.error) << c.destination;
    }
    EXPECT_EQ(read(folder.path() / "taken.exe"), "mine");
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"taken-folder", "taken.exe"}));

    // A dangling link passes the look-up but is never replaced or followed.
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "link.exe");
    publish(test::release_manifest("0.2.0", kInstaller));
    serve_installer(kInstaller);
    // The look-up follows the link, finds no target and takes the name as free. The final move
    // sees the link itself and fails because the name exists.
    EXPECT_EQ(save_error(folder.path() / "link.exe"), "File exists (os error 17)");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.exe"));
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"link.exe", "taken-folder", "taken.exe"}));
}

// The name is free when the destination is examined and taken before the body ends, so only the
// no-replace move at the end can notice it.
TEST_F(UpdateCommands, ANameTakenWhileTheBodyArrivesIsNotReplaced) {
    publish(test::release_manifest("0.2.0", kInstaller));
    // All but the last four bytes form the first piece; the delay of 1.5 holds the download open
    // long enough for the other thread to take the name.
    serve_installer(kInstaller, {{"chunk_size", kInstaller.size() - 4}, {"delay", 1.5}});
    const fs::path destination = folder.path() / "setup.exe";
    std::jthread intruder([&] {
        // Waits for the second request, the installer's, after the catalogue's. The wait is
        // bounded at 200 times 25 ms, about 5 seconds, so the thread ends even if no download
        // starts.
        for (int i = 0; i < 200 && paths().size() < 2; ++i)
            std::this_thread::sleep_for(25ms);
        std::this_thread::sleep_for(500ms);  // the answer's head is in, the body is not
        std::ofstream(destination) << "theirs";
    });
    EXPECT_EQ(save_error(destination), "File exists (os error 17)");
    // Joined before the file is read, so that the other thread has finished writing and closed it.
    intruder.join();
    EXPECT_EQ(read(destination), "theirs");
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"setup.exe"});
}

// Asking for 0.1.13 while it is running fails although the catalogue names that very version,
// because it is not newer and so nothing is offered. An empty package list likewise offers nothing
// for the platform.
TEST_F(UpdateCommands, SaveChecksTheCatalogueAndTheOfferedVersionBeforeDownloading) {
    struct Case {
        std::string manifest, version;
        std::string_view error;
    } cases[] = {
        {test::release_manifest("0.2.1", kInstaller), "0.2.0", "Вышел другой выпуск. Проверьте обновления ещё раз"},
        {test::release_manifest("0.2.0", kInstaller), "0.2.0+1", "Вышел другой выпуск. Проверьте обновления ещё раз"},
        {test::release_manifest("0.2.0", kInstaller), "v0.2.0", "unexpected character 'v' in major version number"},
        {test::release_manifest("0.1.13", kInstaller), "0.1.13", "Обновление больше не доступно"},
        {R"({"schema":1,"version":"0.2.0","packages":{}})", "0.2.0", "Обновление больше не доступно"},
    };
    for (const auto& c : cases) {
        publish(c.manifest);
        EXPECT_EQ(save_error(folder.path() / "setup.exe", c.version), c.error) << c.version;
    }
    // The parentheses choose the constructor for a count and a value: five equal entries, one
    // catalogue request for each case.
    EXPECT_EQ(paths(), std::vector<std::string>(std::size(cases), "GET " + kCatalogPath));  // no installer asked for
    // No catalogue is queued for this call: the missing key is reported before the save begins.
    auto reply = run("save_veltra_update", {{"version", "0.2.0"}});
    EXPECT_EQ(reply.error, "command save_veltra_update missing required key destination");
}

TEST_F(UpdateCommands, ProductionSettingsTrustOnlyTheBuildsKeyOrTheTestHooksKey) {
    test::ScopedEnv env;
    env.set("ORVANE_TEST_CONNECT_TO", cloud().connect_to()).set("ORVANE_TEST_CA_FILE", cloud().ca_file());
    // Cleared explicitly, so that a value from the surrounding environment cannot replace the
    // build's key.
    env.set("ORVANE_TEST_UPDATE_KEY", std::nullopt);
    settings = production_update_settings();
    publish(test::release_manifest("0.2.0", kInstaller));
    // The catalogue is signed with the suite's key, which is not the build's, so the signature is
    // refused. These settings also have no platform entry, and that does not hide the refusal.
    EXPECT_EQ(run("check_veltra_update").error, "Подпись каталога обновлений не прошла проверку");

    env.set("ORVANE_TEST_UPDATE_KEY", signer_->public_key());
    // The variable is read while the settings are made, so they must be built again after it
    // changes. The same hook also selects the "windows-x64" entry that the save needs.
    settings = production_update_settings();
    publish(test::release_manifest("0.2.0", kInstaller));
    serve_installer(kInstaller);
    EXPECT_EQ(save_error(folder.path() / "setup.exe"), "answered null");
    EXPECT_EQ(read(folder.path() / "setup.exe"), kInstaller);
}

}  // namespace
}  // namespace orvane::desktop::updates
