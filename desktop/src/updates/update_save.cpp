/*
 * Runs the update check and the installer's save on top of the catalogue fetch. A save verifies
 * the catalogue, matches the requested version, opens the download, examines the destination and
 * streams the body through a digest into a pending file. The first failing stage ends the job with
 * its error, and the final name is given by the last statement alone.
 */
#include "desktop/src/updates/update_save.hpp"

#include "core/ascii.hpp"
#include "platform/sha256.hpp"
#include "desktop/src/updates/update_fetch.hpp"
#include "platform/atomic_file.hpp"

#include <sys/stat.h>

namespace orvane::desktop::updates {
namespace {

// Upper bound of one digest-and-write step: a chunk of 150 KiB goes as 64, 64 and 22 KiB.
constexpr std::size_t kPiece = 64 * 1024;

struct Place {
    std::filesystem::path folder;
    std::string name;
};

// A new file's place: an absolute folder and a name under which nothing exists yet (a
// dangling link passes here and is refused by the final no-replace move).
Result<Place> examine_destination(const std::filesystem::path& destination) {
    const std::filesystem::path folder = destination.parent_path();
    // "x.exe" has no parent and "d/x.exe" a relative one. "/" is its own parent, so only the empty
    // relative path gives it away.
    if (destination.relative_path().empty() || folder.empty() || !folder.is_absolute())
        return fail(std::string(kChooseFolder));
    const std::string name = destination.filename().string();
    struct stat st;
    // A trailing slash leaves the name empty. A missing folder also makes stat fail and so passes
    // here; opening the folder reports it later.
    if (name.empty() || name == "." || name == ".." || ::stat(destination.c_str(), &st) == 0)
        return fail(std::string(kNameNewFile));
    return Place{folder, name};
}

Result<Version> running_version(const UpdateSettings& settings) { return parse_version(settings.running_version); }

// Takes the installer's body into `file`, never more than `limit` bytes, each piece digested
// before it is written.
class Download {
public:
    Download(platform::PendingFile& file, std::uint64_t limit) : file_(file), limit_(limit) {}

    Result<net::BodyStep> take(std::string_view chunk) {
        // count_ never exceeds limit_, so the subtraction cannot wrap, and the minimum is at most
        // the chunk's size, so the cast loses nothing.
        chunk = chunk.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit_ - count_)));
        while (!chunk.empty()) {
            const std::string_view piece = chunk.substr(0, kPiece);
            digest_.update(piece);
            if (auto written = file_.write(piece); !written)
                return std::unexpected(written.error());
            count_ += piece.size();
            chunk.remove_prefix(piece.size());
        }
        return count_ >= limit_ ? net::BodyStep::stop : net::BodyStep::more;
    }

    std::uint64_t count() const { return count_; }
    std::string digest() { return digest_.finish_hex(); }

private:
    platform::PendingFile& file_;
    std::uint64_t limit_;
    std::uint64_t count_ = 0;
    platform::Sha256 digest_;
};

}  // namespace

Result<UpdateCheck> check_veltra_update_job(const UpdateSettings& settings) {
    auto running = running_version(settings);
    if (!running)
        return std::unexpected(running.error());
    auto release = check_update_catalog(settings, *running);
    if (!release)
        return std::unexpected(release.error());
    UpdateCheck check{settings.running_version, std::nullopt};
    // The Result was tested above; the optional inside it is empty when nothing newer is offered,
    // and `available` then stays empty too.
    if (*release)
        check.available = UpdateOffer{(*release)->version.core_text(), (*release)->file};
    return check;
}

Result<void> save_veltra_update_job(const UpdateSettings& settings, std::string_view version,
                                    const std::filesystem::path& destination) {
    auto running = running_version(settings);
    if (!running)
        return std::unexpected(running.error());
    auto offered = check_update_catalog(settings, *running);
    if (!offered)
        return std::unexpected(offered.error());
    if (!*offered)
        return fail(std::string(kNoLongerAvailable));
    const Release& release = **offered;
    auto asked = parse_version(version);
    if (!asked)
        return std::unexpected(asked.error());
    // The site may have published another release since the page's check. Full equality is asked
    // for, so a differing build part is refused as well.
    if (*asked != release.version)
        return fail(std::string(kOtherRelease));

    // Declared in this order so the temporary file goes before the folder it is named in.
    std::optional<platform::UniqueFd> folder;
    std::optional<platform::PendingFile> file;
    // Holds a reference to the pending file, so `file` must be filled first and stay in place
    // until the download ends.
    std::optional<Download> download;
    std::string name;
    auto fetched = fetch_update_file(settings, release.file, std::chrono::seconds(180), [&]() -> Result<net::BodyHook> {
        auto place = examine_destination(destination);
        if (!place)
            return std::unexpected(place.error());
        name = std::move(place->name);
        auto opened = platform::open_directory(place->folder);
        if (!opened)
            return std::unexpected(opened.error());
        folder = std::move(*opened);
        auto created = platform::PendingFile::create(folder->get(), std::filesystem::perms(0644),
                                                     platform::TempName::short_random);
        if (!created)
            return std::unexpected(created.error());
        file.emplace(std::move(*created));
        // The extra byte exposes a body that is too long: for a manifest size of 100, reading
        // stops at 101 and the count differs, while a correct body ends at 100.
        download.emplace(*file, release.bytes + 1);
        return net::BodyHook([&download](std::string_view chunk) { return download->take(chunk); });
    });
    if (!fetched)
        return std::unexpected(fetched.error());
    // The size is compared first, so the digest is finished only for a body of the right length.
    if (download->count() != release.bytes || !core::equals_ascii_nocase(download->digest(), release.sha256))
        return fail(std::string(kInstallerRejected));
    return file->rename_new(name);
}

}  // namespace orvane::desktop::updates
