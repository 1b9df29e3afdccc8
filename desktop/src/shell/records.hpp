// The JSON records that commands answer to the page and read from it. Written records are
// compact, keys in the declared order, absent values as null. Records that carry a file-system
// path are checked before they are written: the core writer would turn bytes that are not
// UTF-8 into U+FFFD, and a path changed that way names another file.
#pragma once
#include "core/json.hpp"
#include "workspace/project.hpp"

namespace orvane::workspace {

constexpr auto json_shape(core::json::Of<FileText>) {
    using core::json::field;
    return core::json::record<FileText>("struct FileText", field("hash", &FileText::hash),
                                        field("text", &FileText::text));
}

}  // namespace orvane::workspace
