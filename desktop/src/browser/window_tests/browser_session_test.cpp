// The preview browser in real windows under Xvfb (run through run_under_xvfb), against the
// test sites of tests/support/site_server.py (plain http: WebKit does not trust the run's
// CA). One session: the demo page in the main window hears downloads; the commands go through
// the dispatcher as the page's calls would.
#include "desktop/host/application.hpp"
#include "desktop/host/demo/demo_commands.hpp"
#include "desktop/testing/fakes.hpp"
#include "desktop/testing/window_driver.hpp"
#include "desktop/src/browser/browser_commands.hpp"
#include "desktop/src/browser/page_eval.hpp"
#include "desktop/src/commands/command_context.hpp"
#include "desktop/src/commands/dispatcher.hpp"
#include "support/site_server.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::desktop;
using namespace orvane::desktop::host::xvfb;
using namespace std::chrono_literals;
using host::Json;

namespace {

// Label of the interactive preview window. A `preview_site` call without `interactive` uses a
// second window, "web-preview", and the live one is gone once that opens.
constexpr std::string_view kLive = "web-preview-live";

// What each step needs, held by reference apart from the driver. A session lives on the driver
// thread while the application loop runs on the test's own thread, so its calls may block without
// stopping the windows.
struct Session {
    host::Application& app;
    host::Runtime& runtime;
    commands::CommandContext& context;
    commands::Dispatcher& dispatcher;
    Driver page;

    // The command's JSON answer as text, or "error: " and its text.
    std::string call(std::string name, Json args = Json::object()) {
        auto call = host::fake::make_call(std::move(name), std::move(args));
        if (!dispatcher.handle_invoke(call.call))
            return "not handled";
        // The reply comes from another thread, so the wait polls the call's log for up to 90
        // seconds. A call that runs out of time falls through to "no single answer" below.
        page.until([&] { return !call.log->replies().empty(); }, 90s);
        auto reply = call.log->only();
        if (!reply)
            return "no single answer";
        // A success is returned as raw JSON text, which is why a command without a result compares
        // equal to "null".
        return reply->error ? "error: " + *reply->error : reply->value_text;
    }
    Json value(std::string name, Json args = Json::object()) {
        std::string text = call(std::move(name), std::move(args));
        // A JSON text cannot begin with `error: `, since a string answer would start with a quote,
        // so the prefix alone tells the two apart. The failure is recorded here and the step goes
        // on with null.
        if (text.starts_with("error: ")) {
            ADD_FAILURE() << text;
            return nullptr;
        }
        return Json::parse(text);
    }
    // Runs the coroutine on the runtime's executor and blocks the caller on the future until it
    // ends. It must therefore be called from a thread other than those that drive the executor.
    Result<std::string> eval(std::string text, browser::EvalLimits limits = {}) {
        return asio::co_spawn(runtime.executor(), browser::eval_in_preview(app, kLive, std::move(text), limits),
                              asio::use_future)
            .get();
    }
    // Keeps the page's order and its repeats, so the caller can compare duplicates as well.
    std::vector<std::string> labels(const Json& read) {
        std::vector<std::string> found;
        for (const auto& link : read["links"])
            found.push_back(link["label"]);
        return found;
    }
};

// Gives an expected error text the same prefix that `Session::call` puts on a failed reply.
std::string error(std::string_view text) { return "error: " + std::string(text); }

void scripts_and_limits(Session& s, const test::SiteServer& site) {
    ASSERT_EQ(s.call("preview_site", {{"address", site.http("/")}, {"interactive", true}}), "null");
    // The command's answer does not say that the page is there, so each step waits for the load
    // separately before it touches the document.
    ASSERT_TRUE(s.page.loaded(kLive, site.http("/")));
    // A script that runs past the limit is answered by the limit; its late answer, which comes
    // while the next evaluation waits behind it, harms nothing.
    auto slow = s.eval("const end = Date.now() + 1200; while (Date.now() < end) {} 'late'", {.time = 300ms});
    EXPECT_EQ(slow ? *slow : slow.error().text, "Страница не ответила вовремя");
    // The first evaluation gave up at 300 ms, while its script holds the page for about 900 ms
    // more. Getting 'after' and not 'late' shows that the late answer is not taken for this one.
    EXPECT_EQ(s.eval("'after'").value_or("failed"), "after");
    // The raw answer is counted with its quotes: 65,534 characters fit, one more does not.
    EXPECT_EQ(s.eval("'x'.repeat(65534)").value_or("").size(), 65'534u);
    // With its two quotes this string is 65,537 characters, one past the 65,536 that the previous
    // one filled exactly.
    auto over = s.eval("'x'.repeat(65535)");
    EXPECT_EQ(over ? "decoded" : over.error().text, "Слишком большой фрагмент страницы");
    // A script that throws is no error of the evaluation: it answers null. Strings come back
    // decoded, without quotes, and other values as their JSON text, as `true` shows next.
    EXPECT_EQ(s.eval("throw new Error('x')").value_or("failed"), "null");
    EXPECT_EQ(s.eval("true").value_or("failed"), "true");
}

void links_and_follow(Session& s, const test::SiteServer& site) {
    // The window still shows the site's root from the step before. A read with an address has to
    // bring the new page in by itself, and the location checked next proves that it did.
    Json read = s.value("browser_read", {{"address", site.http("/links")}});
    EXPECT_EQ(read["location"], site.http("/links"));
    EXPECT_EQ(read["title"], "Ссылки");
    // Two links share one label and two more differ in case alone. All four must be listed
    // separately, in page order, because the ambiguity is settled when a link is followed, not
    // when it is read.
    std::vector<std::string> expected{"Дальше", "Дальше", "Каталог товаров", "КАТАЛОГ ТОВАРОВ"};
    for (int i = 0; i < 20; ++i)
        expected.push_back("Пункт " + std::to_string(i));
    EXPECT_EQ(s.labels(read), expected);
    // A link is listed with its label and nothing else, so the caller gets no link address and has
    // to follow by label.
    for (const auto& link : read["links"])
        EXPECT_EQ(link.size(), 1u) << link;

    // The match ignores case, so the lower-case label fits both links named "Дальше" and the
    // command refuses to choose between them.
    EXPECT_EQ(s.call("browser_follow", {{"label", "дальше"}, {"location", site.http("/links")}}),
              error("Найдено несколько ссылок с такой подписью. Уточните ссылку в окне сайта"));
    EXPECT_EQ(s.call("browser_follow", {{"label", "Чужой сайт"}}),
              error("На странице нет видимой ссылки с такой подписью"));
    // This label exists and is unique, so the refusal can come from the location alone: a label
    // read on one page must not be followed on another.
    EXPECT_EQ(s.call("browser_follow", {{"label", "Пункт 3"}, {"location", site.http("/elsewhere")}}),
              error("Страница уже изменилась. Попросите показать текущие ссылки"));
    // Outer spaces and case are ignored: " пункт 3 " finds "Пункт 3". The answer carries the
    // location reached, not the one the call started from.
    Json followed = s.value("browser_follow", {{"label", " пункт 3 "}, {"location", site.http("/links")}});
    EXPECT_EQ(followed["location"], site.http("/many/3"));
    // Without an address the read takes whatever the window shows now, which confirms that the
    // follow moved the window itself.
    EXPECT_EQ(s.value("browser_read")["url"], site.http("/many/3"));
}

void excerpts_and_cuts(Session& s, const test::SiteServer& site) {
    ASSERT_EQ(s.call("preview_site", {{"address", site.http("/long?x=1")}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, site.http("/long?x=1")));
    Json excerpt = s.value("browser_excerpt");
    // The page was opened with `?x=1`, and the excerpt names it without the query.
    EXPECT_EQ(excerpt["url"], site.http("/long"));
    // The excerpt ends after 5,000 letters. In UTF-8 this letter takes two bytes, 10,000 in all,
    // so the limit is not counted in bytes.
    EXPECT_EQ(excerpt["text"], [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "ж";
        return text;
    }());
    // An emoji at each cut: the cut comes one code unit early and the page is still read.
    auto emoji_page = [&](int title, int text) {
        std::string address = site.http("/emoji?title=" + std::to_string(title) + "&text=" + std::to_string(text));
        EXPECT_EQ(s.call("preview_site", {{"address", address}, {"interactive", true}}), "null");
        EXPECT_TRUE(s.page.loaded(kLive, address));
    };
    // An emoji takes two UTF-16 units. After 159 letters it covers units 160 and 161, so a cut at
    // 160 would leave half of it; the title ends at 159 instead. The text does the same at 5,000.
    emoji_page(160, 5000);
    excerpt = s.value("browser_excerpt");
    EXPECT_EQ(excerpt["title"], std::string(159, 't'));
    EXPECT_EQ(excerpt["text"], std::string(4999, 'x'));
    // A read cuts the text at 4,000 units where the excerpt cuts at 5,000, so it needs its own
    // page. The title limit of 160 is the same for both.
    Json read = s.value("browser_read", {{"address", site.http("/emoji?title=160&text=4000")}});
    EXPECT_EQ(read["title"], std::string(159, 't'));
    EXPECT_EQ(read["text"], std::string(3999, 'x'));
    emoji_page(150, 3000);  // whole emoji inside the limits stay whole
    excerpt = s.value("browser_excerpt");
    // 149 letters, two units of emoji and 8 letters make 159 units, which is inside the limit of
    // 160, so nothing is cut.
    EXPECT_EQ(excerpt["title"], std::string(149, 't') + "\U0001F600" + std::string(8, 't'));

    ASSERT_EQ(s.call("preview_site", {{"address", site.http("/blank")}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, site.http("/blank")));
    // A page without visible text is answered with an error, not with an empty excerpt.
    EXPECT_EQ(s.call("browser_excerpt"), error("На странице нет видимого текста"));
}

void clicks(Session& s, const test::SiteServer& site) {
    const std::string buttons = site.http("/buttons");
    ASSERT_EQ(s.call("preview_site", {{"address", buttons}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, buttons));
    const std::string none = error("Уникальная доступная кнопка с такой подписью не найдена");
    // Whatever makes a button unfit, the message is the same. The last label differs from the real
    // button's by its first letter's case: a click is matched case-sensitively, unlike a followed
    // link.
    for (const char* label : {"Сохранить", "Без типа", "Выключена", "Скрытая", "Инертная", "Дважды", "отправить"})
        EXPECT_EQ(s.call("browser_click", {{"address", buttons}, {"label", label}}), none) << label;
    // The label is right here, but the address differs from the open page by its query, and that
    // is enough to refuse the click.
    EXPECT_EQ(s.call("browser_click", {{"address", buttons + "?x"}, {"label", "Отправить"}}),
              error("Откройте ту же локальную страницу в интерактивном режиме"));
    // A successful click changes the title, as the end of this step shows. The old title proves
    // that none of the refused calls above pressed that button.
    EXPECT_EQ(s.page.eval(std::string(kLive), "document.title"), "Кнопки");
    EXPECT_EQ(s.call("browser_click", {{"address", buttons}, {"label", "  Отправить "}}), "null");
    EXPECT_EQ(s.page.eval(std::string(kLive), "document.title"), "нажато");
}

void forms(Session& s, const test::SiteServer& site, host::fake::FakeDialogs& dialogs) {
    const std::string address = site.http("/forms");
    ASSERT_EQ(s.call("preview_site", {{"address", address}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, address));
    Json listing = s.value("browser_forms");
    EXPECT_EQ(listing["address"], address);
    // Each field is flattened to label|kind|index|form, so one comparison covers the order, the
    // kinds and both numbers.
    std::vector<std::string> listed;
    for (const auto& field : listing["fields"])
        listed.push_back(field["label"].get<std::string>() + "|" + field["kind"].get<std::string>() + "|" +
                         std::to_string(field["index"].get<int>()) + "|" + std::to_string(field["form"].get<int>()));
    // The index is not the place in this list: it jumps from 2 to 12 and from 15 to 17, so
    // elements left out of the listing are counted too. Forms are numbered from 1, which keeps the
    // two fields named "Имя" apart.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"E-mail|email|0|1", "Ник|text|1|1", "Возраст|number|2|1",
                                        "Согласен|checkbox|12|1", "Заметка|textarea|13|1", "Обязательное|text|14|1",
                                        "Город|select|15|1", "Имя|text|17|2", "Имя|text|18|3"}));
    Json city = listing["fields"][6];
    EXPECT_EQ(city["choices"], Json::parse(R"([{"value":"msk","label":"Москва"},{"value":"kzn","label":"Казань"}])"));

    // `at` is the place in the listing, not the field's own index: `fill(3, ...)` means the
    // checkbox whose index is 12. The listed object is sent back whole, as the page would send it.
    auto fill = [&](int at, std::string value) {
        return s.call("browser_fill", {{"address", address}, {"field", listing["fields"][at]}, {"value", value}});
    };
    const std::string refused = error("Поле изменилось или не принимает это значение");
    EXPECT_EQ(fill(1, "шесть6"), refused);  // maxlength 5
    EXPECT_EQ(fill(2, "abc"), refused);     // a number field keeps its value
    // The refused text has not wiped what was in the field: the age is still 7.
    EXPECT_EQ(s.page.eval(std::string(kLive), "document.getElementsByName('age')[0].value"), "7");
    // The checkbox refuses "yes" and accepts "true" two calls later; the value is not read
    // loosely.
    EXPECT_EQ(fill(3, "yes"), refused);
    EXPECT_EQ(fill(6, "spb"), refused);  // disabled now, whatever was listed
    EXPECT_EQ(fill(3, "true"), "null");
    EXPECT_EQ(fill(6, "kzn"), "null");
    EXPECT_EQ(fill(5, ""), "null");  // a required field may be emptied
    // Three accepted fills give six events, each time `input` and then `change`. The refused fills
    // left no trace in the list, so a refusal must come before any event is sent.
    EXPECT_EQ(s.page.eval(std::string(kLive), "window.heard"),
              Json::parse(R"(["input:agree","change:agree","input:city","change:city","input:must","change:must"])"));

    // Two answers for the two confirmations to come: button 0 agrees and the command answers true,
    // button 1 declines and it answers false. The third call is refused because its label fits two
    // fields.
    dialogs.answer_buttons({0, 1});
    EXPECT_EQ(s.call("browser_fill_named", {{"label", "e-mail "}, {"value", "me@site.test"}}), "true");
    EXPECT_EQ(s.call("browser_fill_named", {{"label", "Заметка"}, {"value", "нет"}}), "false");
    EXPECT_EQ(s.call("browser_fill_named", {{"label", "имя"}, {"value", "x"}}),
              error("На странице несколько полей с таким названием"));
    // The confirmed value is in its field and the declined one never reached the note, which is
    // still empty.
    EXPECT_EQ(s.page.eval(std::string(kLive),
                          "[document.getElementById('email').value,"
                          " document.getElementsByName('note')[0].value]"),
              Json::parse(R"(["me@site.test",""])"));
    auto asked = dialogs.message_requests();
    ASSERT_FALSE(asked.empty());
    // The question shows the label as the caller wrote it, with lower case and the trailing space,
    // although the field was found without regard to either.
    EXPECT_EQ(asked.front().text, "Страница: " + address + "\nПоле: e-mail \nЗначение: me@site.test");

    // Emoji at the listing's cuts; the fill finds the field by the same cut values.
    const std::string emoji = site.http("/emoji-form");
    ASSERT_EQ(s.call("preview_site", {{"address", emoji}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, emoji));
    Json cut = s.value("browser_forms");
    // The checks below index both fields, so a shorter listing has to end the step here.
    ASSERT_EQ(cut["fields"].size(), 2u);
    // Labels and names are cut at 120 units and choice labels at 100. An emoji across the cut
    // costs one more unit, which leaves 119 and 99.
    EXPECT_EQ(cut["fields"][0]["label"], std::string(119, 'l'));
    EXPECT_EQ(cut["fields"][0]["name"], std::string(119, 'n'));
    EXPECT_EQ(cut["fields"][1]["choices"][0]["label"], std::string(99, 'c'));
    EXPECT_EQ(s.call("browser_fill", {{"address", emoji}, {"field", cut["fields"][0]}, {"value", "ok"}}), "null");
}

void forged_pages(Session& s, const test::SiteServer& site) {
    // The order of the paths matters: the window is left on `/tracker`, and the record read after
    // the loop belongs to that page.
    for (const char* path : {"/setter", "/tracker"}) {
        const std::string address = site.http(path);
        ASSERT_EQ(s.call("preview_site", {{"address", address}, {"interactive", true}}), "null");
        ASSERT_TRUE(s.page.loaded(kLive, address));
        Json listing = s.value("browser_forms");
        ASSERT_EQ(listing["fields"].size(), 1u) << path;
        EXPECT_EQ(s.call("browser_fill", {{"address", address}, {"field", listing["fields"][0]}, {"value", "новое"}}),
                  "null")
            << path;
    }
    // The page hears the new value at `input`, and by `change` it finds the value unchanged. The
    // fill has to succeed even though the page keeps its own watch on the field.
    EXPECT_EQ(s.page.eval(std::string(kLive), "window.edits"), Json::parse(R"(["input:новое","change:unchanged"])"));
}

void windows_and_downloads(Session& s, const test::SiteServer& site) {
    // The static window: a link to data:, file: or about:blank and window.open do nothing.
    const std::string frames = site.http("/frames");
    ASSERT_EQ(s.call("preview_site", {{"address", frames}}), "null");
    // Opening the static window must close the interactive one; the commands that need a live page
    // are refused afterwards.
    EXPECT_TRUE(s.page.until([&] { return !s.app.has_window(kLive); }));
    ASSERT_TRUE(s.page.loaded("web-preview", frames));
    for (const char* id : {"data", "file", "blank"}) {
        s.page.eval_raw("web-preview", "document.getElementById('" + std::string(id) + "').click(); 1", "probe");
        // This waits for a change that must not come, so every link costs the full 400 ms. A
        // window that disappeared would read as an empty address and count as a change too.
        EXPECT_FALSE(s.page.until([&] { return s.app.current_uri("web-preview").value_or("") != frames; }, 400ms))
            << id;
    }
    EXPECT_EQ(s.page.eval("web-preview", "window.open('" + site.http("/") + "') === null", "probe"), true);
    EXPECT_EQ(s.call("browser_excerpt"), error("Для цитаты откройте страницу в интерактивном режиме"));

    // A download in either window writes nothing; a site address reaches the main page.
    const std::string offer = site.http("/download-link");
    // Reads the demo page's visible log, where offered downloads appear. A failed read gives an
    // empty text, so the waits below simply try again.
    auto offered_to_main = [&] {
        auto log = s.page.eval_raw("main", "document.getElementById('log').textContent");
        return log.value_or("");
    };
    ASSERT_EQ(s.call("preview_site", {{"address", offer}}), "null");
    ASSERT_TRUE(s.page.loaded("web-preview", offer));
    s.page.eval_raw("web-preview", "document.getElementById('get').click(); 1", "probe");
    EXPECT_TRUE(s.page.until([&] { return offered_to_main().find(site.http("/file.bin")) != std::string::npos; }));
    ASSERT_EQ(s.call("preview_site", {{"address", offer}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, offer));
    // The `data:` link is clicked before the site's link. Once the site's address has arrived, the
    // absence of `data:` in the log means something.
    s.page.eval_raw(std::string(kLive),
                    "const a = document.createElement('a'); a.href = 'data:application/octet-stream,zz';"
                    " a.download = 'z.bin'; document.body.append(a); a.click();"
                    " document.getElementById('get').click(); 1",
                    "probe");
    // The log still holds the entry from the static window, so one match proves nothing here. The
    // search goes on from just past the first match and asks for a second.
    EXPECT_TRUE(s.page.until([&] {
        const std::string log = offered_to_main();
        std::size_t first = log.find(site.http("/file.bin"));
        return first != std::string::npos && log.find(site.http("/file.bin"), first + 1) != std::string::npos;
    }));
    EXPECT_EQ(offered_to_main().find("data:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(std::getenv("HOME")) / "Downloads" / "file.bin"));
}

void vanishing_window(Session& s, const test::SiteServer& site) {
    ASSERT_EQ(s.call("preview_site", {{"address", site.http("/")}, {"interactive", true}}), "null");
    ASSERT_TRUE(s.page.loaded(kLive, site.http("/")));
    // The evaluation waits for a body that the site holds until the window is gone.
    auto pending = std::async(std::launch::async, [&] {
        // The request is synchronous, so the script cannot finish before the site answers. It runs
        // through a separate thread because `eval` blocks its caller, and this thread has to
        // destroy the window meanwhile.
        return s.eval("const held = new XMLHttpRequest(); held.open('GET', '/held/vanish', false); held.send(); 1");
    });
    // Once the site has the request, the script is surely running. Destroying the window earlier
    // could end an evaluation that had not begun.
    EXPECT_TRUE(s.page.until([&] { return !site.requests_to("/held/vanish").empty(); }));
    s.app.destroy(kLive);
    // The result is taken before the held body is released, so the answer can come from the loss
    // of the window alone. Releasing first would let the script finish and prove nothing.
    auto gone = pending.get();
    site.release("vanish");
    EXPECT_EQ(gone ? *gone : gone.error().text, "channel closed");
    EXPECT_EQ(s.call("browser_read"), error("Откройте страницу в интерактивном режиме"));
}

}  // namespace

// Builds the application by hand around fakes for dialogs and the opener, then runs all steps in
// one session. Steps share the windows and the main page's log, so their order counts, and the one
// that destroys the live window stands last.
TEST(BrowserWindows, ReadFollowExcerptClickFillAndDownloads) {
    test::SiteServer site;
    ASSERT_TRUE(site.ok());
    host::Runtime runtime;
    auto dialogs = std::make_shared<host::fake::FakeDialogs>();
    auto opener = std::make_shared<host::fake::RecordingOpener>();
    host::AppOptions options;
    options.app_id = "example.orvane.browser-test";
    options.assets = host::demo::demo_assets();
    options.content_security_policy = std::string(host::demo::kDemoPolicy);
    options.dialogs = dialogs;
    options.opener = opener;
    options.disable_sandbox = true;
    // The main window is created from the setup hook that the application is given, and the driver
    // thread waits for its page before the first step.
    options.setup = [](host::Application& app) { return app.create_window(host::demo::demo_window()); };
    host::Application app(std::move(options));
    shell::Local local;
    shell::ChildRegistry children;
    commands::CommandContext context{local, runtime, app, *dialogs, *opener, children, app.pointer_input()};
    commands::Dispatcher dispatcher(context, *commands::sorted_table(browser::browser_commands()));

    // `app.run()` holds this thread until the application quits, so the steps need a thread of
    // their own.
    std::thread driver_thread([&] {
        // Declared before the session, so it is destroyed after it, on early returns too. A failed
        // ASSERT here leaves just the lambda, and one inside a step ends that step while the
        // following ones still run.
        QuitAtEnd quit_at_end{app};
        Session session{app, runtime, context, dispatcher, Driver(app)};
        ASSERT_TRUE(session.page.loaded("main", host::page_address("index.html")));
        scripts_and_limits(session, site);
        links_and_follow(session, site);
        excerpts_and_cuts(session, site);
        clicks(session, site);
        forms(session, site, *dialogs);
        forged_pages(session, site);
        windows_and_downloads(session, site);
        vanishing_window(session, site);
    });
    auto ran = app.run();
    // The steps use the locals above by reference, so the thread must be joined before any of them
    // goes out of scope.
    driver_thread.join();
    EXPECT_TRUE(ran) << ran.error().text;
}
