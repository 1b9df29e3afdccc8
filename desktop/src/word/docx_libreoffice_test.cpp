// LibreOffice as an independent reader and writer of Word files: our packages converted to
// text by it, and its own packages read by us. One soffice run per direction, each on many
// files, with one profile and HOME in the test's temporary folder.
#include "desktop/src/word/docx_file.hpp"

#include "platform/process.hpp"
#include "support/temp_folder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>

namespace orvane::desktop::word {
namespace {

namespace fs = std::filesystem;

const fs::path kSoffice = "/usr/bin/soffice";

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

platform::Command soffice(const test::TempFolder& scratch, std::vector<std::string> args) {
    platform::Command command{.program = kSoffice,
                              .args = std::move(args),
                              .env = platform::Environment::inherit(),
                              .timeout = std::chrono::seconds(180)};
    command.env.set("HOME", scratch.path().string());
    return command;
}

// The profile both runs share, made before the first one. LibreOffice runs its graphics
// self-tests (seconds of drawing into large bitmaps, most of a start's time) at every start
// whose profile has not recorded the running version, and a headless conversion never
// records it: so the profile records it from the start.
void prepare_profile(const test::TempFolder& scratch) {
    auto ran = platform::run_process(soffice(scratch, {"--version"}));
    ASSERT_TRUE(ran) << ran.error().text;
    ASSERT_TRUE(ran->exit.success()) << ran->out.bytes << ran->err.bytes;
    // "LibreOffice 7.4.7.2 40(Build:2)": the profile keeps the major and minor version, "7.4".
    std::smatch version;
    ASSERT_TRUE(std::regex_search(ran->out.bytes, version, std::regex(R"(\d+\.\d+)"))) << ran->out.bytes;
    fs::create_directories(scratch / "profile" / "user");
    std::ofstream(scratch / "profile" / "user" / "registrymodifications.xcu", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
           "oor:op=\"fuse\"><value>"
        << version.str() << "</value></prop></item>\n</oor:items>\n";
}

// Runs soffice headless on `files` in one start, writing into `out`.
void convert(const test::TempFolder& scratch, const std::vector<std::string>& how, const std::vector<fs::path>& files,
             const fs::path& out) {
    auto command = soffice(
        scratch, {"--headless", "--norestore", "-env:UserInstallation=file://" + (scratch / "profile").string()});
    command.args.insert(command.args.end(), how.begin(), how.end());
    command.args.insert(command.args.end(), {"--outdir", out.string()});
    for (const auto& file : files)
        command.args.push_back(file.string());
    auto ran = platform::run_process(command);
    ASSERT_TRUE(ran) << ran.error().text;
    ASSERT_TRUE(ran->exit.success()) << ran->out.bytes << ran->err.bytes;
}

TEST(WordWithLibreOffice, EachReadsWhatTheOtherWrote) {
    if (!fs::exists(kSoffice))
        GTEST_SKIP() << "LibreOffice is not installed (scripts/bootstrap installs it)";
    test::TempFolder scratch("orvane-lo-");
    fs::create_directories(scratch / "ours");
    fs::create_directories(scratch / "theirs");
    fs::create_directories(scratch / "text");
    ASSERT_NO_FATAL_FAILURE(prepare_profile(scratch));

    // Lone CRs stay out: LibreOffice shows them as line breaks, our own reader keeps them.
    const std::vector<std::string> texts = {
        "Привет, мир",
        "первая\r\nвторая\n\nпосле пустой\n",
        "<теги> & \"кавычки\" 'апостроф'\tтаб",
        "emoji \xF0\x9F\x98\x80 and CJK \xE4\xB8\xAD\xE6\x96\x87",
        "  leading and trailing spaces  ",
    };
    std::vector<fs::path> ours;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ours.push_back(scratch / "ours" / ("doc" + std::to_string(i) + ".docx"));
        ASSERT_TRUE(save_word_document(ours.back(), texts[i]));
    }
    ASSERT_NO_FATAL_FAILURE(convert(scratch, {"--convert-to", "txt:Text"}, ours, scratch / "text"));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string expected = texts[i];
        for (auto at = expected.find("\r\n"); at != std::string::npos; at = expected.find("\r\n"))
            expected.erase(at, 1);
        EXPECT_EQ(read_bytes(scratch / "text" / ("doc" + std::to_string(i) + ".txt")), "\xEF\xBB\xBF" + expected + "\n")
            << i;
    }

    // LibreOffice's own packages, from plain text files.
    const std::vector<std::string> sources = {"одна строка\n", "a\nb\n\nc & <d>\n", "\ttab\n"};
    std::vector<fs::path> plain;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        plain.push_back(scratch / ("plain" + std::to_string(i) + ".txt"));
        std::ofstream(plain.back(), std::ios::binary) << sources[i];
    }
    ASSERT_NO_FATAL_FAILURE(
        convert(scratch, {"--infilter=Text (encoded):UTF8,LF,,,", "--convert-to", "docx"}, plain, scratch / "theirs"));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto read = read_word_document(scratch / "theirs" / ("plain" + std::to_string(i) + ".docx"));
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(read->text, sources[i].substr(0, sources[i].size() - 1)) << i;
    }
    // Neither start ran the self-tests, which would have written their log into the profile.
    EXPECT_FALSE(fs::exists(scratch / "profile" / "user" / "GraphicsRenderTests.log"));
}

}  // namespace
}  // namespace orvane::desktop::word
