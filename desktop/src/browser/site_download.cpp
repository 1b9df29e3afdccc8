#include "desktop/src/browser/site_download.hpp"

#include "desktop/src/browser/preview_windows.hpp"
#include "desktop/src/browser/site_address.hpp"
#include "guard/terminal_text.hpp"
#include "net/http_client.hpp"
#include "platform/atomic_file.hpp"

#include <future>
#include <optional>

namespace orvane::desktop::browser {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpenSiteLive = "Откройте сайт в интерактивном режиме";
constexpr std::string_view kInternalDownload = "Служебный адрес Veltra недоступен для скачивания";
constexpr std::string_view kSessionSameSite =
    "Для загрузки с сеансом откройте ссылку на том же сайте в интерактивном режиме";
constexpr std::string_view kChooseFolder = "Выберите место для файла";
constexpr std::string_view kChooseName = "Выберите имя нового файла";
constexpr std::string_view kSessionMoved = "Сайт открытого сеанса изменился. Повторите загрузку";
constexpr std::string_view kSessionTooLarge = "Сеанс страницы слишком велик для загрузки";
constexpr std::string_view kNoFile = "Сайт не отдал файл. Проверьте прямую ссылку";
constexpr std::string_view kTooManyRedirects = "Слишком много перенаправлений файла";
constexpr std::string_view kRedirectWithoutAddress = "Сайт вернул перенаправление без адреса файла";
constexpr std::string_view kRedirectElsewhere =
    "Сайт перенаправил файл на другой адрес. Откройте конечную ссылку отдельно";
constexpr std::string_view kNotTheFile = "Откройте ссылку и укажите конечный адрес файла";
constexpr std::string_view kTooLarge = "В Veltra можно сохранять файлы до 64 МиБ";
constexpr std::uint64_t kWritebackStep = 1u << 20;
constexpr std::string_view kNoCookiesInTime = "The window did not hand over its cookies in time";

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool usable_location(std::string_view value) {
    for (unsigned char c : value)
        if ((c < 0x20 || c > 0x7e) && c != '\t')
            return false;
    return true;
}

Result<void> check_destination(const fs::path& destination) {
    if (!destination.has_parent_path() || !destination.parent_path().is_absolute())
        return fail(std::string(kChooseFolder));
    if (!destination.has_filename())
        return fail(std::string(kChooseName));
    std::error_code unreadable;
    if (fs::symlink_status(destination, unreadable).type() != fs::file_type::not_found && !unreadable)
        return fail(std::string(kChooseName));
    return {};
}

// The window thread answers from the session's cookie store; a store that does not answer
// within the limit ends the download rather than holding this thread for ever. The promise is
// shared, so an answer that comes after the limit finds it still there.
Result<std::vector<host::Cookie>> window_cookies(host::WindowHost& windows, const std::string& uri,
                                                 std::chrono::milliseconds limit) {
    using Answer = Result<std::vector<host::Cookie>>;
    auto answered = std::make_shared<std::promise<Answer>>();
    auto answer = answered->get_future();
    windows.cookies(kLiveLabel, uri, [answered](Answer cookies) { answered->set_value(std::move(cookies)); });
    if (answer.wait_for(limit) != std::future_status::ready)
        return fail(std::string(kNoCookiesInTime));
    return answer.get();
}

// The session's header for the next request, after checking the window is still on the site.
Result<core::SecretBuffer> session_header(host::WindowHost& windows, const url::Url& target,
                                          const DownloadLimits& limits) {
    auto shown = windows.current_uri(kLiveLabel);
    if (!shown)
        return std::unexpected(shown.error());
    auto site = url::parse_url(*shown);
    if (!site || !same_origin(*site, target))
        return fail(std::string(kSessionMoved));
    auto cookies = window_cookies(windows, target.href(), limits.cookie_wait);
    if (!cookies)
        return std::unexpected(cookies.error());
    auto header = cookie_header(*cookies, target, limits.cookie_bytes);
    for (auto& cookie : *cookies)
        core::wipe(cookie.value);
    return header;
}

// Where the body goes: a temporary file beside the destination, made when a file answer
// arrives, counted as the bytes come.
class BodyFile {
public:
    BodyFile(const fs::path& destination, std::uint64_t max_bytes) : destination_(destination), max_(max_bytes) {}

    Result<net::BodyStep> take(std::string_view chunk) {
        if (!file_) {
            auto opened = open();
            if (!opened)
                return refuse(opened.error());
        }
        written_ += chunk.size();
        if (written_ > max_)
            return refuse(Error{std::string(kTooLarge)});
        if (auto wrote = file_->write(chunk); !wrote)
            return refuse(wrote.error());
        // The disk catches up while the body still arrives, so the flush at the end is short.
        if (written_ - written_back_ >= kWritebackStep) {
            file_->start_writeback(written_back_, written_ - written_back_);
            written_back_ = written_;
        }
        return net::BodyStep::more;
    }
    // A body that was empty still makes its file.
    Result<void> finish() {
        if (!file_) {
            if (auto opened = open(); !opened)
                return opened;
        }
        if (auto flushed = file_->flush(); !flushed)
            return flushed;
        return file_->rename_new(destination_.filename().string());
    }
    const std::optional<Error>& refusal() const { return refusal_; }

private:
    Result<void> open() {
        auto folder = platform::open_directory(destination_.parent_path());
        if (!folder)
            return std::unexpected(folder.error());
        folder_ = std::move(*folder);
        using fs::perms;
        auto file = platform::PendingFile::create(
            folder_.get(), perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
            platform::TempName::short_random);
        if (!file)
            return std::unexpected(file.error());
        file_.emplace(std::move(*file));
        return {};
    }
    std::unexpected<Error> refuse(Error error) {
        refusal_ = error;
        return std::unexpected(std::move(error));
    }

    fs::path destination_;
    std::uint64_t max_;
    std::uint64_t written_ = 0;
    std::uint64_t written_back_ = 0;  // handed to the disk's writeback so far
    platform::UniqueFd folder_;       // declared before the file, so the file goes first
    std::optional<platform::PendingFile> file_;
    std::optional<Error> refusal_;
};

}  // namespace

Result<core::SecretBuffer> cookie_header(std::span<const host::Cookie> cookies, const url::Url& target,
                                         std::size_t max_bytes) {
    core::SecretBuffer header;
    for (const auto& cookie : cookies) {
        if (cookie.secure && target.scheme != "https")
            continue;
        if (cookie.name.find_first_of(";=") != std::string::npos || cookie.value.find(';') != std::string::npos)
            continue;
        if (guard::has_control_char(cookie.name) || guard::has_control_char(cookie.value))
            continue;
        if (!header.empty())
            header.append("; ");
        header.append(cookie.name);
        header.append("=");
        header.append(cookie.value);
        if (header.size() > max_bytes)
            return fail(std::string(kSessionTooLarge));
    }
    return header;
}

Result<void> download_site_file(host::WindowHost& windows, std::string_view address, const fs::path& destination,
                                bool use_session, DownloadLimits limits) {
    if (use_session && !windows.has_window(kLiveLabel))
        return fail(std::string(kOpenSiteLive));
    auto checked = check_site_address(address);
    if (!checked)
        return std::unexpected(checked.error());
    if (!is_external_site_url(*checked))
        return fail(std::string(kInternalDownload));
    if (use_session) {
        auto shown = windows.current_uri(kLiveLabel);
        if (!shown)
            return std::unexpected(shown.error());
        auto site = url::parse_url(*shown);
        if (!site || !same_origin(*site, *checked))
            return fail(std::string(kSessionSameSite));
    }
    if (auto usable = check_destination(destination); !usable)
        return usable;

    net::HttpClient client({.limits = {.total = limits.total}, .max_redirects = 0, .allow_any_http = true});
    url::Url current = std::move(*checked);
    for (int redirects = 0;; ++redirects) {
        const std::string uri = current.href();
        core::SecretBuffer cookies;
        if (use_session) {
            auto header = session_header(windows, current, limits);
            if (!header)
                return std::unexpected(header.error());
            cookies = std::move(*header);
        }
        net::HttpRequest request{.url = uri};
        if (!cookies.empty())
            request.headers.push_back({"Cookie", cookies.view()});

        net::ResponseHead head;
        BodyFile body(destination, limits.file_bytes);
        auto sent = client.send(request, [&](const net::ResponseHead& answer) -> Result<net::BodyHook> {
            head = answer;
            if (!answer.success())
                return net::BodyHook([](std::string_view) { return net::BodyStep::stop; });
            return net::BodyHook([&body](std::string_view chunk) { return body.take(chunk); });
        });
        if (body.refusal())
            return std::unexpected(*body.refusal());
        if (!sent)
            return fail(std::string(kNoFile));
        if (head.success())
            return body.finish();
        if (!is_redirect(head.status))
            return fail(std::string(kNotTheFile));
        if (redirects == limits.redirects)
            return fail(std::string(kTooManyRedirects));
        auto location = head.header("Location");
        if (!location || !usable_location(*location))
            return fail(std::string(kRedirectWithoutAddress));
        auto next = url::parse_url(*location, &current);
        if (!next)
            return std::unexpected(next.error());
        if (!is_external_site_url(*next) || !same_origin(*next, current))
            return fail(std::string(kRedirectElsewhere));
        current = std::move(*next);
    }
}

}  // namespace orvane::desktop::browser
