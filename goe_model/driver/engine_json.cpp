#include "engine_json.h"

#include "goe_pout.h"

namespace goe {

namespace {

const char* type_name(EngineOption::Type type) {
  switch (type) {
    case EngineOption::Type::integer: return "integer";
    case EngineOption::Type::real: return "real";
    case EngineOption::Type::flag: return "flag";
  }
  return "";
}

// The lines of an option's --help as one paragraph: runs of blanks and line ends as
// one blank, none at the ends.
std::string paragraph(const std::string& help) {
  std::string text;
  for (const char c : help) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (text.empty() || text.back() == ' ')) continue;
    text += blank ? ' ' : c;
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void write_option(JsonText& json, const EngineOption& option) {
  json.begin_object().key("flag").value(option.flag).key("key").value(option.key());
  json.key("value");
  if (option.value_name)
    json.value(option.value_name);
  else
    json.null();
  json.key("type").value(type_name(option.type)).key("default");
  if (option.type == EngineOption::Type::flag)
    json.value(false);  // a flag is off unless given
  else
    write_option_number(json, option.default_value);
  json.key("min");
  write_option_number(json, option.min);
  json.key("max");
  write_option_number(json, option.max);
  json.key("min_exclusive").value(option.min_exclusive).key("requires").begin_array();
  for (const std::string& key : option.requires) json.value(key);
  json.end_array().key("help").value(paragraph(option.help)).end_object();
}

}  // namespace

void write_option_number(JsonText& json, const OptionNumber& number) {
  switch (number.kind) {
    case OptionNumber::Kind::none: json.null(); break;
    case OptionNumber::Kind::integer: json.value(number.integer); break;
    case OptionNumber::Kind::real: json.value(number.real); break;
  }
}

std::string engines_json(const std::string& version, bool with_mpi) {
  JsonText json;
  json.begin_object().key("format").value(1).key("program").value("goe_pout");
  json.key("version").value(version).key("default").value(default_engine_kind().name);
  json.key("engines").begin_array();
  for (const EngineKind& kind : engine_kinds()) {
    json.begin_object().key("name").value(kind.name).key("description").value(kind.summary);
    json.key("takes_seed")
        .value(kind.takes_seed())
        .key("mpi")
        .value(with_mpi && kind.sharing != nullptr);
    json.key("options").begin_array();
    for (const EngineOption& option : kind.options) write_option(json, option);
    json.end_array().end_object();
  }
  json.end_array().end_object();
  return json.text();
}

}  // namespace goe
