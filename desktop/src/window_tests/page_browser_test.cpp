// The browser tool of the page in the real desktop program under Xvfb, against the test site
// server on loopback: a site opened in the preview window from the connections panel, a file
// the site offers there arriving in the panel and saved through the page's save dialog, and
// a file saved with the interactive window's session.
#include "desktop/testing/page_session.hpp"
#include "support/site_server.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace orvane;
using namespace orvane::desktop;
using host::Json;

namespace {

std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageBrowser, AnOfferedFileIsSavedWhereTheDialogSaysAndASessionSaveCarriesTheWindowsCookies) {
    test::SiteServer site;
    ASSERT_TRUE(site.ok());
    test::TempFolder folder("orvane-page-browser-");
    const auto offered_file = folder / "из сайта.bin";
    const auto session_file = folder / "сеанс.txt";
    xvfb_page::PageSession session;
    session.dialogs().answer_paths({offered_file, session_file});
    const std::string offer_page = site.http("/download-link");

    session.run([&](xvfb_page::PageSession& s) {
        EXPECT_EQ(s.page(R"js(
            await press("Браузер");
            await type("Адрес сайта", )js" +
                         Json(offer_page).dump() + R"js();
            (await ready("Открыть в Veltra")).click();
            await shown("Страница открыта в окне Veltra.");
            return true;
        )js"),
                  true);
        // The person clicks the site's download link in the preview window.
        ASSERT_TRUE(s.driver().loaded("web-preview", offer_page));
        s.driver().eval_raw("web-preview", "document.getElementById('get').click(); 1", "probe");
        EXPECT_EQ(s.page(R"js(return await text(".browser-download code");)js"), site.http("/file.bin"));
        EXPECT_GT(s.screenshot("page-browser-offer"), 8);
        EXPECT_EQ(s.page(R"js(
            await press("Сохранить файл по ссылке");
            await shown("Файл сохранён.");
            return document.querySelectorAll(".browser-download").length;
        )js"),
                  0);

        // The interactive window keeps the site's cookies; a save with its session sends them.
        EXPECT_EQ(s.page(R"js(
            await type("Адрес сайта", )js" +
                         Json(site.http("/cookie/set")).dump() + R"js();
            field("Интерактивный режим").click();
            (await ready("Открыть в Veltra")).click();
            await shown("Страница открыта в окне Veltra.");
            return true;
        )js"),
                  true);
        ASSERT_TRUE(s.driver().loaded("web-preview-live", site.http("/cookie/set")));
        EXPECT_EQ(s.page(R"js(
            await type("Адрес сайта", )js" +
                         Json(site.http("/cookie/echo")).dump() + R"js();
            (await wait(() => field("Использовать сеанс открытого сайта для загрузки"), "the session box")).click();
            await press("Сохранить файл по ссылке");
            await shown("Файл сохранён.");
            return document.querySelectorAll("[role=alert]").length;
        )js"),
                  0);
    });

    EXPECT_EQ(bytes_of(offered_file), "DATA");
    EXPECT_EQ(bytes_of(session_file), "session=abc; theme=dark");
    auto saves = session.dialogs().save_requests();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].title, "Сохранить файл из браузера");
    EXPECT_EQ(saves[0].proposed_name, "file.bin");
    EXPECT_EQ(saves[1].proposed_name, "echo");
    // Nothing but the two saves wrote into the folder: no partial file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2);
}

}  // namespace
