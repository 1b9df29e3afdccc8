/*
 * Checks the starter texts themselves, the writing into an empty folder, the rollback after a
 * failure, and the Django starter run by a real Python. Every test has its own temporary project
 * folder, and the results are read back from disk without the code under test. The Django test
 * needs the system package and is skipped without it.
 */
#include "desktop/src/projects/starters.hpp"

#include "desktop/src/projects/file_edits.hpp"
#include "platform/process.hpp"
#include "support/temp_folder.hpp"
#include "workspace/edits.hpp"
#include "workspace/project_path.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace orvane::desktop::projects {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names names_of(const std::vector<StarterFile>& files) {
    Names names;
    for (const auto& file : files)
        names.emplace_back(file.name);
    return names;
}

class Starters : public ::testing::Test {
protected:
    // Opens the folder anew on each call. A test that deletes and recreates the folder needs this,
    // because a handle opened earlier would still refer to the deleted one.
    workspace::ProjectRoot open() { return *workspace::open_project(dir_.string()); }
    std::string read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    Names entries() const {
        Names found;
        for (const auto& entry : fs::directory_iterator(dir_))
            found.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to be comparable.
        std::sort(found.begin(), found.end());
        return found;
    }

    test::TempFolder temp_{"orvane-starter-"};
    fs::path dir_ = [this] {
        fs::create_directories(temp_ / "project");
        return temp_ / "project";
    }();
};

TEST_F(Starters, EveryFileIsPlainTextThatPassesTheEditCheckInItsOrder) {
    struct Row {
        Starter kind;
        Names names;
    };
    // The names stand in writing order, which the index lookups below also depend on: 5 is
    // requirements.txt for Django and 2 is main.gd for Godot.
    const Row rows[] = {
        {Starter::django,
         {"manage.py", "siteapp.py", "wsgi.py", "index.html", "tests.py", "requirements.txt", ".gitignore",
          "README.md"}},
        {Starter::canvas, {"index.html", "README.md"}},
        {Starter::godot, {"project.godot", "main.tscn", "main.gd", ".gitignore", "README.md"}},
    };
    for (const auto& row : rows) {
        const auto files = starter_files(row.kind);
        EXPECT_EQ(names_of(files), row.names);
        for (const auto& file : files) {
            // The texts and names must pass the same checks as a user's edit, or writing the
            // starter would fail halfway and be rolled back.
            EXPECT_TRUE(workspace::check_edit_size(file.text)) << file.name;
            EXPECT_TRUE(workspace::check_project_path(file.name)) << file.name;
            EXPECT_TRUE(file.text.ends_with('\n')) << file.name;
            EXPECT_EQ(file.text.find('\r'), std::string_view::npos) << file.name;
        }
    }
    EXPECT_EQ(starter_files(Starter::django)[5].text, "Django>=5.2,<6\n");
    const auto gd = starter_files(Starter::godot)[2].text;
    EXPECT_NE(gd.find("\tplayer += direction * SPEED * delta\n"), std::string_view::npos);  // tabs
}

TEST_F(Starters, TheSecretGuardTellsTheKeySettingFromItsSource) {
    // Why siteapp.py reads the key into `key` first: these spellings are refused.
    for (auto line : {"SECRET_KEY = os.environ.get(\"DJANGO_SECRET_KEY\")\n", "SECRET_KEY = get_random_secret_key()\n"})
        EXPECT_FALSE(workspace::check_edit_size(line)) << line;
    // The same two facts pass when the value goes through a variable first.
    EXPECT_TRUE(workspace::check_edit_size("key = os.environ.get(\"DJANGO_SECRET_KEY\")\nSECRET_KEY = key\n"));
}

TEST_F(Starters, WritesOnlyIntoAnEmptyFolder) {
    ASSERT_TRUE(write_starter(open(), Starter::canvas));
    EXPECT_EQ(entries(), (Names{"README.md", "index.html"}));
    EXPECT_EQ(read("index.html"), starter_files(Starter::canvas)[0].text);

    struct Row {
        const char* name;
        std::function<void()> make;
    };
    // Any entry counts as content, whether hidden, a folder, or a file that the starter would
    // write itself.
    const Row rows[] = {
        {"a hidden file", [&] { std::ofstream(dir_ / ".hidden"); }},
        {"an empty folder", [&] { fs::create_directory(dir_ / "empty"); }},
        {"a starter's own name", [&] { std::ofstream(dir_ / "README.md") << "mine"; }},
    };
    for (const auto& row : rows) {
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        row.make();
        // Comparing the names before and after shows that the refusal comes before the first file
        // is written.
        const Names before = entries();
        auto written = write_starter(open(), Starter::django);
        EXPECT_EQ(written ? "ok" : written.error().text, kFolderNotEmpty) << row.name;
        EXPECT_EQ(entries(), before) << row.name;
    }
}

TEST_F(Starters, AFailedFileUndoesTheOnesBeforeIt) {
    // ".env" is a path closed to the project, so the fifth file fails: the four before it are
    // removed and "f.txt" is never tried.
    const StarterFile files[] = {{"a.txt", "a\n"}, {"b.txt", "b\n"}, {"c.txt", "c\n"},
                                 {"d.txt", "d\n"}, {".env", "e\n"},  {"f.txt", "f\n"}};
    auto written = write_files(open(), files);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "Не удалось создать файл .env: Путь закрыт для доступа из проекта");
    EXPECT_EQ(entries(), Names{});

    // A file changed by hand before the rollback reaches it stays, the others still go.
    auto project = open();
    std::vector<workspace::UndoRecord> records;
    for (const auto& file : {files[0], files[1], files[2]})
        records.push_back(*create_checked_file(project, file.name, file.text));
    // The extra line makes b.txt differ from what its record says was written. The rollback goes
    // c, b, a: c.txt is removed, b.txt is refused, and a.txt is still removed after that.
    std::ofstream(dir_ / "b.txt", std::ios::app) << "mine\n";
    const Error failure{"Отказано"};
    // The failure passed in stays the main message; the request to check the folder is added only
    // because b.txt remained.
    EXPECT_EQ(roll_back_files(project, records, "d.txt", failure).text,
              "Не удалось создать файл d.txt: Отказано. Проверьте оставшиеся файлы в папке.");
    EXPECT_EQ(entries(), Names{"b.txt"});
}

// Debian's Django (3.2) runs the starter that targets 5.2: its test passes in debug mode,
// and outside it a missing key stops every command with the starter's own sentence.
TEST_F(Starters, TheDjangoSiteRunsItsTestAndRefusesToStartWithoutAKey) {
    if (!fs::exists("/usr/lib/python3/dist-packages/django"))
        GTEST_SKIP() << "python3-django is not installed (scripts/bootstrap installs it)";
    ASSERT_TRUE(write_starter(open(), Starter::django));
    // Runs manage.py with the given arguments in the project folder and captures its output. Only
    // the debug flag differs between the two calls.
    auto manage = [&](std::vector<std::string> args, bool debug) {
        platform::Command command{
            .program = "/usr/bin/python3", .args = {"manage.py"}, .timeout = std::chrono::seconds(90)};
        command.args.insert(command.args.end(), args.begin(), args.end());
        command.env = platform::Environment::inherit();
        // The child inherits the environment of whoever runs the tests, so a key or settings
        // module set there would decide the outcome. Both are removed, and DJANGO_DEBUG is either
        // set or removed explicitly.
        command.env.remove("DJANGO_SECRET_KEY");
        command.env.remove("DJANGO_SETTINGS_MODULE");
        // Keeps Python from writing bytecode caches into the project folder.
        command.env.set("PYTHONDONTWRITEBYTECODE", "1");
        if (debug)
            command.env.set("DJANGO_DEBUG", "1");
        else
            command.env.remove("DJANGO_DEBUG");
        command.cwd = dir_;
        return platform::run_process(command);
    };
    auto tested = manage({"test"}, true);
    ASSERT_TRUE(tested);
    EXPECT_TRUE(tested->exit.success()) << tested->err.bytes;
    // Django's test runner prints its summary to the error stream. The count is checked too, since
    // a run that finds no tests could also end with success.
    EXPECT_NE(tested->err.bytes.find("Ran 1 test"), std::string::npos) << tested->err.bytes;

    // Without debug mode and without a key even a plain check has to stop, and with the starter's
    // own message.
    auto checked = manage({"check"}, false);
    ASSERT_TRUE(checked);
    EXPECT_FALSE(checked->exit.success());
    EXPECT_NE(checked->err.bytes.find("Задайте DJANGO_SECRET_KEY для запуска вне режима разработки."),
              std::string::npos)
        << checked->err.bytes;
}

}  // namespace
}  // namespace orvane::desktop::projects
