// A file of the open project as the page reads it: {"hash","text"}, keys in this order.
#pragma once
#include "core/json.hpp"
#include "workspace/file_text.hpp"

namespace orvane::workspace {

constexpr auto json_shape(core::json::Of<FileText>) {
    using core::json::field;
    return core::json::record<FileText>("struct FileText", field("hash", &FileText::hash),
                                        field("text", &FileText::text));
}

}  // namespace orvane::workspace
