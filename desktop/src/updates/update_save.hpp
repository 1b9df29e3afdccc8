// The update check and the installer's save, as the page's two commands run them.
#pragma once
#include "core/json.hpp"
#include "core/result.hpp"
#include "desktop/src/updates/update_settings.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::desktop::updates {

inline constexpr std::string_view kNoLongerAvailable = "Обновление больше не доступно";
inline constexpr std::string_view kOtherRelease = "Вышел другой выпуск. Проверьте обновления ещё раз";
inline constexpr std::string_view kChooseFolder = "Выберите папку для установщика";
inline constexpr std::string_view kNameNewFile = "Укажите имя нового файла для установщика";
inline constexpr std::string_view kInstallerRejected = "Установщик повреждён или подменён. Файл отклонён";

struct UpdateOffer {
    std::string version;  // major.minor.patch
    std::string file;
};

struct UpdateCheck {
    std::string current;
    std::optional<UpdateOffer> available;
};

constexpr auto json_shape(core::json::Of<UpdateOffer>) {
    using core::json::field;
    return core::json::record<UpdateOffer>("struct UpdateOffer", field("version", &UpdateOffer::version),
                                           field("file", &UpdateOffer::file));
}
constexpr auto json_shape(core::json::Of<UpdateCheck>) {
    using core::json::field;
    return core::json::record<UpdateCheck>("struct UpdateCheck", field("current", &UpdateCheck::current),
                                           field("available", &UpdateCheck::available));
}

// The running version and what the release site offers for this platform now.
Result<UpdateCheck> check_veltra_update_job(const UpdateSettings& settings);

// Checks the catalogue again, then downloads the offered `version`'s installer (180 s for the
// whole download) into a new temporary file beside `destination` while digesting it, and
// moves it there only when its size and SHA-256 match the signed manifest and nothing has
// taken the name meanwhile. The destination is examined only once the installer's answer has
// arrived. On every failure nothing is left at the destination and no temporary file stays.
Result<void> save_veltra_update_job(const UpdateSettings& settings, std::string_view version,
                                    const std::filesystem::path& destination);

}  // namespace orvane::desktop::updates
