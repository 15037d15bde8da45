/*
 * Builds the document of --list-engines on one common::JsonWriter. engines_json writes the head
 * (format, program, version, default engine name), then one object per entry of engine_kinds(), in
 * their order, each with an array of its options. write_option turns each option into an object,
 * with its type named by type_name, its numbers written by write_option_number and its help joined
 * into one line by paragraph. Every begin call is matched by an end call in nesting order, so the
 * chained calls must stay paired when keys are added.
 */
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
  // Reached only for a Type value outside the three named ones; the type is then written as an
  // empty string.
  return "";
}

// The lines of an option's --help as one paragraph: runs of blanks and line ends as
// one blank, none at the ends.
std::string paragraph(const std::string& help) {
  std::string text;
  for (const char c : help) {
    const bool blank = c == ' ' || c == '\n';
    // A blank is dropped at the start or after another blank, and the last one is removed below:
    // "a  b\n c " becomes "a b c".
    if (blank && (text.empty() || text.back() == ' ')) continue;
    text += blank ? ' ' : c;
  }
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void write_option(common::JsonWriter& json, const EngineOption& option) {
  json.begin_object().key("flag").string(option.flag).key("key").string(option.key());
  json.key("value");
  // An option without a value name gives "value": null.
  if (option.value_name)
    json.string(option.value_name);
  else
    json.null();
  json.key("type").string(type_name(option.type)).key("default");
  // For a flag the default is always false, whatever its default_value holds.
  if (option.type == EngineOption::Type::flag)
    json.boolean(false);  // a flag is off unless given
  else
    write_option_number(json, option.default_value);
  json.key("min");
  write_option_number(json, option.min);
  json.key("max");
  write_option_number(json, option.max);
  json.key("min_exclusive").boolean(option.min_exclusive).key("requires").begin_array();
  for (const std::string& key : option.requires) json.string(key);
  json.end_array().key("help").string(paragraph(option.help)).end_object();
}

}  // namespace

void write_option_number(common::JsonWriter& json, const OptionNumber& number) {
  switch (number.kind) {
    case OptionNumber::Kind::none: json.null(); break;
    // An integer bound or default is written unsigned.
    case OptionNumber::Kind::integer: json.unsigned_integer(number.integer); break;
    case OptionNumber::Kind::real: json.real(number.real); break;
  }
}

std::string engines_json(const std::string& version, bool with_mpi) {
  common::JsonWriter json;
  json.begin_object().key("format").integer(1).key("program").string("goe_pout");
  json.key("version").string(version).key("default").string(default_engine_kind().name);
  json.key("engines").begin_array();
  for (const EngineKind& kind : engine_kinds()) {
    json.begin_object().key("name").string(kind.name).key("description").string(kind.summary);
    json.key("takes_seed").boolean(kind.takes_seed());
    // True only when the program has MPI and the kind has a sharing member.
    json.key("mpi").boolean(with_mpi && kind.sharing != nullptr);
    json.key("options").begin_array();
    for (const EngineOption& option : kind.options) write_option(json, option);
    json.end_array().end_object();
  }
  json.end_array().end_object();
  // The document ends with one line end.
  return json.text() + "\n";
}

}  // namespace goe
