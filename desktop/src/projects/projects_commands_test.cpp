#include "desktop/src/projects/projects_commands.hpp"

#include "core/product.hpp"
#include "platform/sha256.hpp"
#include "desktop/testing/context_fixture.hpp"
#include "desktop/src/projects/project_idle.hpp"
#include "platform/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvane::desktop::projects {
namespace {

namespace fs = std::filesystem;
using host::Json;

// A real `Local` behind the real command table, the host's fakes, real folders, and HOME and
// XDG_DATA_HOME in a temporary folder.
class ProjectCommands : public ::testing::Test {
protected:
    struct Answer {
        std::optional<Json> value;
        std::string error;
    };
    Answer call(std::string name, Json args = Json::object()) {
        auto reply = fixture_.invoke(projects_commands(), std::move(name), std::move(args)).reply();
        if (!reply)
            return {std::nullopt, "no single answer"};
        if (reply->error)
            return {std::nullopt, *reply->error};
        return {Json::parse(reply->value_text), ""};
    }
    Json ok(std::string name, Json args = Json::object()) {
        auto answer = call(name, std::move(args));
        EXPECT_EQ(answer.error, "") << name;
        return answer.value.value_or(Json());
    }

    fs::path folder(const std::string& name) {
        fs::create_directories(temp_ / name);
        return temp_ / name;
    }
    static void put(const fs::path& file, std::string_view text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void git(const fs::path& where, std::vector<std::string> args) {
        platform::Command command{
            .program = "/usr/bin/git", .args = std::move(args), .timeout = std::chrono::seconds(60)};
        command.env = platform::Environment::inherit();
        command.cwd = where;
        auto run = platform::run_process(command);
        ASSERT_TRUE(run && run->exit.success()) << (run ? run->err.bytes : run.error().text);
    }
    // Saves `text` over the file through apply_edit, from what read_file shows.
    Answer edit(const std::string& path, const std::string& text) {
        auto shown = ok("read_file", {{"path", path}});
        return call("apply_edit",
                    {{"path", path}, {"expected", shown["hash"]}, {"original", shown["text"]}, {"draft", text}});
    }
    fs::path recent_file() const { return temp_ / "data" / std::string(product::kAppId) / "recent-projects.json"; }

    test::TempFolder temp_{"orvane-projects-"};
    test::ScopedEnv env_{"HOME", (temp_ / "home").string()};
    test::ScopedEnv data_env_{"XDG_DATA_HOME", (temp_ / "data").string()};
    commands::fake::ContextFixture fixture_;
};

TEST_F(ProjectCommands, StopAgentSetsOnlyTheAgentsFlag) {
    EXPECT_EQ(ok("stop_agent"), Json());
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        auto terminal = projects::begin_project_operation(fixture_.local, TerminalOperation{});
        EXPECT_EQ(ok("stop_agent"), Json());
    }
    {
        auto agent = projects::begin_project_operation(fixture_.local, AgentOperation{flag});
        EXPECT_EQ(ok("stop_agent"), Json());
        EXPECT_TRUE(flag->load());
        EXPECT_EQ(call("apply_edit", {{"path", "a"}, {"expected", ""}, {"original", "a"}, {"draft", "b"}}).error,
                  "Дождитесь завершения текущей задачи");
    }
    try {
        auto held = fixture_.local.operation.lock();
        throw std::runtime_error("broken");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call("stop_agent").error, "Проект занят");
}

TEST_F(ProjectCommands, OpeningAnswersTheFolderAndRemembersIt) {
    const auto root = folder("site");
    for (int i = 0; i < 401; ++i)
        put(root / "many" / ("f" + std::to_string(i) + ".txt"), "x");
    git(root, {"init", "-q", "-b", "main"});
    auto opened = ok("open_workspace", {{"path", (temp_ / "." / "site/").string()}});
    EXPECT_EQ(opened["path"], root.string());
    EXPECT_EQ(opened["label"], "site");
    EXPECT_EQ(opened["files"].size(), 400u);
    EXPECT_EQ(opened["branch"], "main");
    EXPECT_EQ(opened["remembered"], true);
    EXPECT_EQ(Json::parse(read(recent_file())), Json::array({root.string()}));
    EXPECT_EQ(fs::status(recent_file().parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(ok("recent_workspaces"), Json::parse(R"([{"path":")" + root.string() + R"(","label":"site"}])"));

    // The answer's key order is the page's.
    auto raw = fixture_.invoke(projects_commands(), "open_recent_workspace", {{"path", root.string()}});
    EXPECT_TRUE(raw.reply()->value_text.starts_with(R"({"path":")" + root.string() + R"(","label":"site","files":[)"));

    EXPECT_EQ(call("open_recent_workspace", {{"path", folder("other").string()}}).error,
              "Папка отсутствует в недавних проектах");
    EXPECT_EQ(ok("forget_workspace", {{"path", root.string() + "//"}}), Json());
    EXPECT_EQ(read(recent_file()), "[]");
    EXPECT_EQ(ok("forget_workspace", {{"path", "/nowhere"}}), Json());
    EXPECT_EQ(read(recent_file()), "[]");
}

TEST_F(ProjectCommands, BranchIsNullWithoutOne) {
    const auto plain = folder("plain");
    EXPECT_EQ(ok("open_workspace", {{"path", plain.string()}})["branch"], Json());
    const auto detached = folder("detached");
    git(detached, {"init", "-q"});
    git(detached, {"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "--allow-empty", "-m", "x"});
    git(detached, {"checkout", "-q", "--detach"});
    EXPECT_EQ(ok("open_workspace", {{"path", detached.string()}})["branch"], Json());
    git(plain, {"init", "-q", "-b", "work"});
    test::ScopedEnv no_git;
    no_git.set("PATH", folder("empty-bin").string()).set("ORVANE_TEST_SYSTEM_ROOT", folder("empty-root").string());
    EXPECT_EQ(ok("open_workspace", {{"path", plain.string()}})["branch"], Json());
}

TEST_F(ProjectCommands, AnUnloadableRecentListIsNeverOverwritten) {
    put(recent_file(), "not json");
    const auto root = folder("p");
    EXPECT_EQ(ok("open_workspace", {{"path", root.string()}})["remembered"], false);
    EXPECT_EQ(call("open_recent_workspace", {{"path", root.string()}}).error, "Папка отсутствует в недавних проектах");
    EXPECT_NE(call("recent_workspaces").error, "");
    EXPECT_NE(call("forget_workspace", {{"path", root.string()}}).error, "");
    EXPECT_EQ(read(recent_file()), "not json");
}

// Relative paths would be taken against the program's own working folder, and the system
// would cut a path at a zero byte: such a folder is refused before anything is opened, written
// or remembered, and the open project stays.
TEST_F(ProjectCommands, FoldersNotAbsoluteOrHoldingAZeroByteAreRefusedFirst) {
    const auto kept = folder("kept");
    put(kept / "a.txt", "kept");
    const auto project = folder("project");
    put(project / "x" / "b.txt", "b");
    ok("open_workspace", {{"path", kept.string()}});
    const std::string remembered = read(recent_file());
    const auto working = folder("working");
    struct WorkingFolder {
        fs::path before = fs::current_path();
        explicit WorkingFolder(const fs::path& to) { fs::current_path(to); }
        ~WorkingFolder() { fs::current_path(before); }
    };
    const std::string cut = project.string() + '\0' + "/x", zero(1, '\0');
    const std::pair<std::string, Json> calls[] = {
        {"create_workspace", {{"path", zero}, {"starter", "canvas"}}},
        {"create_workspace", {{"path", "."}, {"starter", "django"}}},
        {"create_workspace", {{"path", "new"}, {"starter", "godot"}}},
        {"create_workspace", {{"path", working.string() + '\0'}, {"starter", "canvas"}}},
        {"open_workspace", {{"path", "."}}},
        {"open_workspace", {{"path", ".."}}},
        {"open_workspace", {{"path", "../project"}}},
        {"open_workspace", {{"path", ""}}},
        {"open_workspace", {{"path", cut}}},
        {"open_recent_workspace", {{"path", "."}}},
        {"open_recent_workspace", {{"path", kept.string() + '\0'}}},
    };
    {
        WorkingFolder in(working);
        for (const auto& [name, args] : calls)
            EXPECT_EQ(call(name, args).error, "Invalid argument (os error 22)") << name << " " << args.dump();
    }
    EXPECT_TRUE(fs::is_empty(working));
    EXPECT_EQ(read(recent_file()), remembered);
    EXPECT_EQ(ok("read_file", {{"path", "a.txt"}})["text"], "kept");

    // An entry of the list that the open commands would refuse is not offered.
    put(recent_file(), Json::array({cut, "relative", kept.string()}).dump());
    EXPECT_EQ(ok("recent_workspaces"), Json::parse(R"([{"path":")" + kept.string() + R"(","label":"kept"}])"));
}

TEST_F(ProjectCommands, AFolderReplacedByALinkIsNotReopened) {
    const auto root = folder("moving");
    ok("open_workspace", {{"path", root.string()}});
    fs::rename(root, temp_ / "moved");
    fs::create_directory_symlink(temp_ / "moved", root);
    EXPECT_EQ(call("open_recent_workspace", {{"path", root.string()}}).error,
              "Расположение проекта изменилось. Откройте папку вручную");
}

TEST_F(ProjectCommands, ReopeningKeepsTheUndoListOnlyForTheSameFolder) {
    const auto root = folder("p");
    put(root / "a.txt", "one\n");
    ok("open_workspace", {{"path", root.string()}});
    EXPECT_EQ(edit("a.txt", "two\n").error, "");
    ok("open_workspace", {{"path", root.string()}});
    EXPECT_EQ(ok("undo_edit"), Json::parse(R"({"path":"a.txt","removed":false})"));
    EXPECT_EQ(read(root / "a.txt"), "one\n");

    // Renamed away and replaced by a new folder at the same path: the new folder is the project.
    EXPECT_EQ(edit("a.txt", "two\n").error, "");
    fs::rename(root, temp_ / "old-p");
    put(root / "a.txt", "fresh\n");
    ok("open_workspace", {{"path", root.string()}});
    EXPECT_EQ(call("undo_edit").error, "В этой сессии ещё нет правок");
    EXPECT_EQ(ok("read_file", {{"path", "a.txt"}})["text"], "fresh\n");
    EXPECT_EQ(read(temp_ / "old-p" / "a.txt"), "two\n");

    // A root that is not UTF-8 (reached here through a link with a UTF-8 name) could not be
    // named by the page: it is refused before it replaces the open project.
    EXPECT_EQ(edit("a.txt", "mine\n").error, "");
    fs::create_directory_symlink(folder("bad\xff"), temp_ / "link");
    EXPECT_EQ(call("open_workspace", {{"path", (temp_ / "link").string()}}).error,
              "path contains invalid UTF-8 characters");
    EXPECT_EQ(ok("undo_edit"), Json::parse(R"({"path":"a.txt","removed":false})"));
    EXPECT_EQ(read(root / "a.txt"), "fresh\n");
}

TEST_F(ProjectCommands, EditsKeepLineEndingsAndUndoNewestFirst) {
    EXPECT_EQ(call("read_file", {{"path", "a.txt"}}).error, "Откройте папку проекта");
    const auto root = folder("p");
    put(root / "crlf.txt", "a\r\nb\r\n");
    put(root / "mixed.txt", "a\r\nb\n");
    put(root / "a.txt", "0");
    ok("open_workspace", {{"path", root.string()}});

    // The page shows and returns LF; the file keeps its CR LF.
    auto crlf = ok("read_file", {{"path", "crlf.txt"}});
    auto hash = call("apply_edit",
                     {{"path", "crlf.txt"}, {"expected", crlf["hash"]}, {"original", "a\nb\n"}, {"draft", "a\nc\n"}});
    EXPECT_EQ(hash.value, Json(platform::sha256_hex("a\r\nc\r\n")));
    EXPECT_EQ(read(root / "crlf.txt"), "a\r\nc\r\n");
    auto mixed = ok("read_file", {{"path", "mixed.txt"}});
    EXPECT_EQ(call("apply_edit",
                   {{"path", "mixed.txt"}, {"expected", mixed["hash"]}, {"original", mixed["text"]}, {"draft", "x"}})
                  .error,
              "Исходный фрагмент должен встречаться ровно один раз");
    EXPECT_EQ(ok("undo_edit"), Json::parse(R"({"path":"crlf.txt","removed":false})"));

    for (int i = 1; i <= 21; ++i)
        ASSERT_EQ(edit("a.txt", std::to_string(i)).error, "") << i;
    for (int i = 20; i >= 1; --i) {
        ASSERT_EQ(ok("undo_edit")["path"], "a.txt");
        EXPECT_EQ(read(root / "a.txt"), std::to_string(i));
    }
    EXPECT_EQ(call("undo_edit").error, "В этой сессии ещё нет правок");

    // Changed outside: the undo fails and keeps its record; put back, it succeeds.
    ASSERT_EQ(edit("a.txt", "mine").error, "");
    put(root / "a.txt", "outside");
    EXPECT_EQ(call("undo_edit").error, "Файл изменился во время записи");
    EXPECT_EQ(read(root / "a.txt"), "outside");
    put(root / "a.txt", "mine");
    EXPECT_EQ(ok("undo_edit")["path"], "a.txt");
    EXPECT_EQ(read(root / "a.txt"), "1");
}

// A trailing separator is ignored as the path filter ignores it: the page's path names the
// file for reading, editing and undoing alike.
TEST_F(ProjectCommands, ATrailingSeparatorNamesTheFile) {
    const auto root = folder("p");
    ok("open_workspace", {{"path", root.string()}});
    struct Row {
        std::string path;
        fs::path file;  // the entry the path names
    };
    const Row rows[] = {
        {"a/", "a"},
        {"dir/sub/file.txt/", "dir/sub/file.txt"},
        {"dir\\sub\\file.txt\\", "dir/sub/file.txt"},
    };
    for (const auto& row : rows) {
        put(root / row.file, "first\r\nsecond\r\n");
        auto shown = ok("read_file", {{"path", row.path}});
        EXPECT_EQ(shown["text"], "first\r\nsecond\r\n") << row.path;
        EXPECT_EQ(edit(row.path, "first\nedited\n").error, "") << row.path;
        EXPECT_EQ(read(root / row.file), "first\r\nedited\r\n") << row.path;
        EXPECT_EQ(ok("undo_edit"), (Json{{"path", row.path}, {"removed", false}})) << row.path;
        EXPECT_EQ(read(root / row.file), "first\r\nsecond\r\n") << row.path;
    }
}

TEST_F(ProjectCommands, ProjectNotesAreCreatedCheckedAndUndone) {
    EXPECT_EQ(call("create_project_notes", {{"text", " \n\t "}}).error, "Добавьте инструкции проекта");
    EXPECT_EQ(call("create_project_notes", {{"text", "x"}}).error, "Откройте папку проекта");
    const auto root = folder("p");
    ok("open_workspace", {{"path", root.string()}});
    EXPECT_EQ(call("create_project_notes", {{"text", "key AKIAIOSFODNN7EXAMPLE\n"}}).error,
              "В тексте обнаружен возможный секрет. Уберите его перед отправкой");
    EXPECT_EQ(ok("create_project_notes", {{"text", "  Пишите тесты\n"}}), Json());
    EXPECT_EQ(read(root / "AGENTS.md"), "  Пишите тесты\n");
    EXPECT_NE(call("create_project_notes", {{"text", "again"}}).error, "");  // never replaced
    put(root / "AGENTS.md", "edited by hand\n");
    EXPECT_EQ(call("undo_edit").error, "Новый файл уже изменён. Отмена остановлена");
    put(root / "AGENTS.md", "  Пишите тесты\n");
    EXPECT_EQ(ok("undo_edit"), Json::parse(R"({"path":"AGENTS.md","removed":true})"));
    EXPECT_FALSE(fs::exists(root / "AGENTS.md"));
}

TEST_F(ProjectCommands, ReadProjectNotesAnswersTheFileTextNullOrTheReadersText) {
    EXPECT_EQ(call("read_project_notes").error, "Откройте папку проекта");
    const auto root = folder("notes");
    ok("open_workspace", {{"path", root.string()}});
    EXPECT_EQ(ok("read_project_notes"), Json());
    put(root / "AGENTS.md", "# Заметки\n\"tabs\"\there\n");
    auto raw = fixture_.invoke(projects_commands(), "read_project_notes");
    EXPECT_EQ(raw.reply()->value_text, R"({"hash":")" + platform::sha256_hex("# Заметки\n\"tabs\"\there\n") +
                                           R"(","text":"# Заметки\n\"tabs\"\there\n"})");
    put(root / "AGENTS.md", "key = AKIAIOSFODNN7EXAMPLE\n");
    EXPECT_EQ(call("read_project_notes").error, "В тексте обнаружен возможный секрет. Уберите его перед отправкой");
}

TEST_F(ProjectCommands, CloseWorkspaceDropsTheProjectOnlyWhenIdle) {
    auto project_open = [&] { return fixture_.local.project.lock().value()->has_value(); };
    EXPECT_EQ(ok("close_workspace"), Json());  // nothing open
    ok("open_workspace", {{"path", folder("closing").string()}});
    {
        auto running = projects::begin_project_operation(fixture_.local, TerminalOperation{});
        EXPECT_EQ(call("close_workspace").error, "Дождитесь завершения текущей задачи");
        EXPECT_TRUE(project_open());
    }
    EXPECT_EQ(ok("close_workspace"), Json());
    EXPECT_FALSE(project_open());
    try {
        auto held = fixture_.local.operation.lock();
        throw std::runtime_error("broken");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(call("close_workspace").error, "Проект занят");
}

TEST_F(ProjectCommands, OpenProjectHtmlHandsThePageToTheDefaultProgram) {
    const auto root = folder("site");
    ok("open_workspace", {{"path", root.string()}});
    EXPECT_EQ(call("open_project_html", {{"project", root.string()}}).error.find("No such file"), 0u);
    EXPECT_TRUE(fixture_.opener.opened().empty());
    put(root / "index.html", "<p>hi</p>\n");
    EXPECT_EQ(call("open_project_html", {{"project", root.string() + "/"}}).value, Json());
    EXPECT_EQ(fixture_.opener.opened(), std::vector<std::string>{(root / "index.html").string()});
    EXPECT_EQ(call("open_project_html", {{"project", folder("other").string()}}).error, "Открытый проект изменился");
}

TEST_F(ProjectCommands, CreateWorkspaceWritesTheStarterThenOpens) {
    const auto root = folder("game");
    auto created = ok("create_workspace", {{"path", root.string()}, {"starter", "canvas"}});
    auto files = created["files"].get<std::vector<std::string>>();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"README.md", "index.html"}));
    EXPECT_EQ(call("undo_edit").error, "В этой сессии ещё нет правок");
    EXPECT_EQ(call("create_workspace", {{"path", root.string()}, {"starter", "godot"}}).error,
              "Шаблон можно создать в пустой папке. Выбранная папка уже содержит файлы.");
    EXPECT_NE(call("create_workspace", {{"path", root.string()}, {"starter", "Django"}}).error, "");
}

}  // namespace
}  // namespace orvane::desktop::projects
