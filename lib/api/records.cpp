/*
 * Binds each chat record to the JSON templates: the type argument selects the json_shape that
 * fixes keys, order and required members, so a change of format belongs in the shapes.
 */
#include "api/records.hpp"

namespace orvane::api {

namespace json = core::json;

Result<Answer> read_answer(std::string_view text) { return json::read<Answer>(text); }
Result<Usage> read_usage(std::string_view text) { return json::read<Usage>(text); }
// Works on a parsed value, so its errors carry no line and column.
Result<WebSource> read_web_source_value(const nlohmann::json& value) { return json::from_value<WebSource>(value); }
Result<std::vector<Message>> read_messages(std::string_view text) { return json::read<std::vector<Message>>(text); }
Result<Role> read_role(std::string_view text) { return json::read<Role>(text); }

void write_answer(std::string& out, const Answer& answer) { json::write(out, answer); }

void write_web_source(std::string& out, std::span<const WebSource> sources) { json::write_array(out, sources); }

void write_role(std::string& out, Role role) { json::write(out, role); }

std::string_view role_name(Role role) { return json::name_of(role); }

}  // namespace orvane::api
