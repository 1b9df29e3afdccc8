// Site file downloads against the test site server (plain http and https with the run's CA),
// the session's cookies from the fake windows.
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/site_download.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "support/scoped_env.hpp"
#include "support/site_server.hpp"
#include "support/temp_folder.hpp"

#include <fstream>
#include <future>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

namespace orvane::desktop::browser {
namespace {

namespace fs = std::filesystem;
using host::Cookie;

constexpr std::string_view kNotTheFile = "Откройте ссылку и укажите конечный адрес файла";
constexpr std::string_view kElsewhere = "Сайт перенаправил файл на другой адрес. Откройте конечную ссылку отдельно";
constexpr std::string_view kNoAddress = "Сайт вернул перенаправление без адреса файла";

class SiteDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { site_ = new test::SiteServer(); }
    static void TearDownTestSuite() {
        delete site_;
        site_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(site_->ok());
        env_.set("ORVANE_TEST_CA_FILE", site_->ca_file());
    }

    // "saved <bytes>" or the error's text.
    std::string save(const std::string& address, bool session = false, const std::string& name = "file.bin") {
        const fs::path destination = folder_ / name;
        auto saved = download_site_file(fixture_.windows, address, destination, session);
        if (!saved)
            return saved.error().text;
        return "saved " + std::to_string(fs::file_size(destination));
    }
    std::string read(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename());
        return names;
    }

    static test::SiteServer* site_;
    test::ScopedEnv env_;
    test::TempFolder folder_;
    commands::fake::ContextFixture fixture_;
};

test::SiteServer* SiteDownload::site_ = nullptr;

TEST_F(SiteDownload, ABadDestinationIsRefusedBeforeAnyRequest) {
    std::ofstream(folder_ / "taken") << "mine";
    fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
    const auto before = site_->requests().size();
    struct Case {
        fs::path destination;
        std::string answer;
    };
    const Case cases[] = {{"file.bin", "Выберите место для файла"},
                          {"relative/file.bin", "Выберите место для файла"},
                          {folder_ / "", "Выберите имя нового файла"},
                          {folder_ / "taken", "Выберите имя нового файла"},
                          {folder_ / "dangling", "Выберите имя нового файла"}};
    for (const auto& [destination, answer] : cases) {
        auto saved = download_site_file(fixture_.windows, site_->http("/file.bin"), destination, false);
        EXPECT_EQ(saved ? "saved" : saved.error().text, answer) << destination;
    }
    EXPECT_EQ(save("http://files.orvane.localhost/x"), "Служебный адрес Veltra недоступен для скачивания");
    EXPECT_EQ(save("ftp://127.0.0.1/x"), "Допустим адрес HTTP или HTTPS без имени и пароля");
    EXPECT_EQ(site_->requests().size(), before);
    EXPECT_EQ(read("taken"), "mine");
}

TEST_F(SiteDownload, SixtyFourMebibytesAreSavedAndOneByteMoreIsNot) {
    EXPECT_EQ(save(site_->http("/big/67108864")), "saved 67108864");
    fs::remove(folder_ / "file.bin");
    EXPECT_EQ(save(site_->http("/big/67108865")), "В Veltra можно сохранять файлы до 64 МиБ");
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(save(site_->https("/file.bin"), false, "secure.bin"), "saved 4");
    EXPECT_EQ(read("secure.bin"), "DATA");
}

TEST_F(SiteDownload, RedirectsOnTheSameOriginOnlyAndAtMostThree) {
    struct Case {
        std::string path;
        std::string answer;
    };
    const Case cases[] = {
        {"/chain/3/301", "saved 9"},
        {"/chain/3/308", "saved 9"},
        {"/chain/1/303", "saved 9"},
        {"/chain/4/307", "Слишком много перенаправлений файла"},
        {"/redirect-relative", "saved 9"},
        {"/redirect-cross", std::string(kElsewhere)},
        {"/redirect-https", std::string(kElsewhere)},
        {"/redirect-nonascii", std::string(kNoAddress)},
        {"/redirect-missing", std::string(kNoAddress)},
        {"/status/300", std::string(kNotTheFile)},
        {"/status/304", std::string(kNotTheFile)},
        {"/status/404", std::string(kNotTheFile)},
        {"/status/500", std::string(kNotTheFile)},
        {"/status/204", "saved 0"},
    };
    int number = 0;
    for (const auto& [path, answer] : cases)
        EXPECT_EQ(save(site_->http(path), false, "f" + std::to_string(number++)), answer) << path;
    EXPECT_EQ(site_->requests_to("/chain/4/307").size(), 1u);
    EXPECT_EQ(site_->requests_to("/chain/0/307").size(), 0u);  // the fourth redirect is not followed
    EXPECT_EQ(save("http://127.0.0.1:1/file.bin", false, "closed"), "Сайт не отдал файл. Проверьте прямую ссылку");
}

TEST_F(SiteDownload, AFileThatAppearsMeanwhileIsNeverReplaced) {
    auto saving = std::async(std::launch::async, [&] { return save(site_->http("/held/meanwhile")); });
    // The destination was found free before the request went out.
    auto asked = [&] { return !site_->requests_to("/held/meanwhile").empty(); };
    for (int i = 0; i < 500 && !asked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(asked());
    std::ofstream(folder_ / "file.bin") << "theirs";
    site_->release("meanwhile");
    EXPECT_TRUE(saving.get().starts_with("File exists"));
    EXPECT_EQ(read("file.bin"), "theirs");
    EXPECT_EQ(leftovers(), std::vector<std::string>{"file.bin"});
}

TEST_F(SiteDownload, ASessionDownloadCarriesTheWindowsCookiesForItsSite) {
    EXPECT_EQ(save(site_->http("/cookie/echo"), true), "Откройте сайт в интерактивном режиме");
    ASSERT_TRUE(fixture_.windows.open_preview({.label = "web-preview-live", .uri = "http://127.0.0.1:1/"}));
    EXPECT_EQ(save(site_->http("/cookie/echo"), true),
              "Для загрузки с сеансом откройте ссылку на том же сайте в интерактивном режиме");
    ASSERT_TRUE(fixture_.windows.navigate("web-preview-live", site_->http("/cookie/set")));
    fixture_.windows.set_cookies("web-preview-live", {{"session", "abc", "127.0.0.1", "/", false, true},
                                                      {"safe", "1", "127.0.0.1", "/", true, false},
                                                      {"split", "a\r\nX-Evil: 1", "127.0.0.1", "/", false, false}});
    EXPECT_EQ(save(site_->http("/cookie/echo"), true, "with"), "saved 11");
    EXPECT_EQ(read("with"), "session=abc");
    EXPECT_EQ(save(site_->http("/cookie/echo"), false, "without"), "saved 0");
    auto sent = site_->requests_to("/cookie/echo");
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& header : sent[1]["headers"])
        EXPECT_NE(header[0], "Cookie");

    // The window leaving the site between two requests stops the download.
    fixture_.windows.script_uris("web-preview-live",
                                 {site_->http("/cookie/set"), site_->http("/cookie/set"), "http://other.test/"});
    EXPECT_EQ(save(site_->http("/chain/1/302"), true, "moved"), "Сайт открытого сеанса изменился. Повторите загрузку");
}

// Windows whose cookie store keeps every request without answering it.
class SilentCookieStore : public host::fake::FakeWindowHost {
public:
    void cookies(std::string_view, std::string, host::CookieAnswer done) override {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(done));
    }
    void answer_held() {
        std::vector<host::CookieAnswer> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(held_);
        }
        for (auto& done : held)
            done(std::vector<Cookie>{});
    }

private:
    std::mutex mutex_;
    std::vector<host::CookieAnswer> held_;
};

TEST_F(SiteDownload, ACookieStoreThatNeverAnswersEndsTheSessionDownloadAtItsLimit) {
    SilentCookieStore windows;
    ASSERT_TRUE(windows.open_preview({.label = "web-preview-live", .uri = site_->http("/cookie/set")}));
    const auto before = site_->requests().size();
    auto saving = std::async(std::launch::async, [&] {
        return download_site_file(windows, site_->http("/cookie/echo"), folder_ / "file.bin", true,
                                  {.cookie_wait = std::chrono::milliseconds(200)});
    });
    if (saving.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        windows.answer_held();  // lets a download that would wait for ever end, so the test can fail
        ADD_FAILURE() << "the download waited for the cookies without a limit";
    }
    auto saved = saving.get();
    EXPECT_EQ(saved ? "saved" : saved.error().text, "The window did not hand over its cookies in time");
    EXPECT_EQ(site_->requests().size(), before);
    EXPECT_TRUE(leftovers().empty());
    windows.answer_held();  // an answer after the limit finds nobody waiting and harms nothing
}

TEST(CookieHeader, LeavesOutWhatWouldBreakTheHeaderOrLeaveTheSession) {
    const auto http = *url::parse_url("http://site.test/f");
    const auto https = *url::parse_url("https://site.test/f");
    const std::vector<Cookie> cookies{
        {"a", "1"},   {"secure", "2", "", "", true}, {"b;c", "3"}, {"d=e", "4"},  {"f", "5;6"},
        {"g", "7=8"}, {"h", "x\r\nSet: 1"},          {"i\n", "9"}, {"j", "\x01"}, {"k", "\xc2\x85"},
        {"l", "вода"}};
    EXPECT_EQ(cookie_header(cookies, http, 8192)->view(), "a=1; g=7=8; l=вода");
    EXPECT_EQ(cookie_header(cookies, https, 8192)->view(), "a=1; secure=2; g=7=8; l=вода");
    const std::vector<Cookie> large{{"n", std::string(8190, 'v')}};
    EXPECT_EQ(cookie_header(large, http, 8192)->size(), 8192u);
    const std::vector<Cookie> larger{{"n", std::string(8191, 'v')}};
    EXPECT_EQ(cookie_header(larger, http, 8192).error().text, "Сеанс страницы слишком велик для загрузки");
    EXPECT_TRUE(cookie_header({}, http, 8192)->empty());
}

TEST_F(SiteDownload, TheCommandReadsItsArgumentsAndAnswersNull) {
    auto outcome =
        fixture_.invoke(browser_commands(), "save_browser_file",
                        {{"address", site_->http("/file.bin")}, {"destination", (folder_ / "cmd.bin").string()}});
    auto reply = outcome.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->error.value_or(reply->value_text), "null");
    EXPECT_EQ(read("cmd.bin"), "DATA");
    outcome = fixture_.invoke(browser_commands(), "save_browser_file", {{"address", site_->http("/file.bin")}});
    EXPECT_EQ(outcome.reply()->error.value_or(""), "command save_browser_file missing required key destination");
}

}  // namespace
}  // namespace orvane::desktop::browser
