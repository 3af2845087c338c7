// Reading the version text, the remote settings document and the tooltip document.
#include "remote_documents.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <regex>

namespace tavrel {

namespace {

// Scalar kinds of plain YAML data, resolved the way YAML 1.1 readers do for untagged plain scalars.
enum class Kind { Null, Bool, Int, Float, Text, Map, List };

// The wordings complete messages of the form "is not a map but ...", so each must read well after
// "but".
const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::Null: return "an empty value";
    case Kind::Bool: return "a true/false value";
    case Kind::Int: return "a whole number";
    case Kind::Float: return "a number";
    case Kind::Text: return "text";
    case Kind::Map: return "a map";
    case Kind::List: return "a list";
    }
    return "unknown";
}

// The prefix that the "!!" shorthand stands for: "!!int" arrives as this text followed by "int".
const std::string core_tag = "tag:yaml.org,2002:";

// Each form must match the whole text, and what matches none is text. The null form ends in an
// empty alternative, so an empty plain scalar is null. A float needs a point, and its exponent
// needs a sign: "1.5e+3" is a number, while "1.5e3" and "1e3" are text.
Kind resolve_plain(const std::string& text) {
    static const std::regex null_form(R"(~|null|Null|NULL|)");
    static const std::regex bool_form(R"(yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF)");
    static const std::regex int_form(R"([-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?0[0-7_]+|[-+]?0b[01_]+)");
    static const std::regex float_form(
        R"([-+]?[0-9][0-9_]*\.[0-9_]*([eE][-+][0-9]+)?|[-+]?\.[0-9_]+([eE][-+][0-9]+)?|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN))");
    if (std::regex_match(text, null_form))
        return Kind::Null;
    if (std::regex_match(text, bool_form))
        return Kind::Bool;
    if (std::regex_match(text, int_form))
        return Kind::Int;
    if (std::regex_match(text, float_form))
        return Kind::Float;
    return Kind::Text;
}

Kind kind_of(const YAML::Node& node) {
    switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined: return Kind::Null;
    case YAML::NodeType::Map: return Kind::Map;
    case YAML::NodeType::Sequence: return Kind::List;
    case YAML::NodeType::Scalar: break;
    }
    // The tag decides before the content does: a quoted "12" carries "!" and stays text, whereas a
    // plain 12 carries "?" and is resolved by its form.
    const std::string& tag = node.Tag();
    if (tag == "!")
        return Kind::Text; // quoted
    if (tag == "?" || tag.empty())
        return resolve_plain(node.Scalar());
    if (tag == core_tag + "str")
        return Kind::Text;
    if (tag == core_tag + "null")
        return Kind::Null;
    if (tag == core_tag + "bool")
        return Kind::Bool;
    if (tag == core_tag + "int")
        return Kind::Int;
    if (tag == core_tag + "float")
        return Kind::Float;
    throw DocumentError("unsupported type tag " + tag);
}

// Plain data only: any tag other than the standard ones is refused.
void require_plain_data(const YAML::Node& node) {
    const std::string& tag = node.Tag();
    if (!tag.empty() && tag != "?" && tag != "!") {
        static const std::regex standard("tag:yaml\\.org,2002:(str|int|float|bool|null|map|seq)");
        if (!std::regex_match(tag, standard))
            throw DocumentError("the document holds an unsupported type tag: " + tag);
    }
    if (node.IsMap() || node.IsSequence())
        for (const auto& child : node) {
            // Iterating a map yields key and value pairs, a list single nodes. Keys are checked
            // too, so a refused tag cannot hide in one.
            if (node.IsMap()) {
                require_plain_data(child.first);
                require_plain_data(child.second);
            } else {
                require_plain_data(child);
            }
        }
}

// Both document readers load through here, so a syntax error and a refused tag reach their callers
// alike as DocumentError, before any value is used.
YAML::Node load_plain(const QByteArray& body, const char* what) {
    YAML::Node root;
    try {
        root = YAML::Load(body.toStdString());
    } catch (const YAML::Exception& error) {
        throw DocumentError(std::string(what) + " is not valid YAML: " + error.what());
    }
    require_plain_data(root);
    return root;
}

// The value of an integer or float scalar as resolved above.
double to_number(const std::string& text) {
    // Underscores only group digits: 1_000 is read as 1000.
    std::string digits;
    for (char c : text)
        if (c != '_')
            digits += c;
    // The sign is taken off first so that the prefix tests below see the digits: "-0x10" becomes
    // "0x10", gives 16 and is returned as -16.
    const bool negative = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        digits.erase(0, 1);
    double magnitude = 0;
    try {
        // The order matters: the prefixed and octal forms must be caught before stod, which would
        // read "010" as 10 instead of 8. A text such as "010.5" fails the octal test at its point
        // and is read by stod as 10.5.
        if (digits.rfind("0x", 0) == 0)
            magnitude = static_cast<double>(std::stoull(digits.substr(2), nullptr, 16));
        else if (digits.rfind("0b", 0) == 0)
            magnitude = static_cast<double>(std::stoull(digits.substr(2), nullptr, 2));
        else if (digits.size() > 1 && digits[0] == '0' && digits.find_first_not_of("01234567") == std::string::npos)
            magnitude = static_cast<double>(std::stoull(digits, nullptr, 8));
        else if (digits.size() == 4 && digits[0] == '.' && (digits[1] == 'i' || digits[1] == 'I'))
            magnitude = HUGE_VAL;
        else if (digits.size() == 4 && digits[0] == '.' && (digits[1] == 'n' || digits[1] == 'N'))
            magnitude = std::nan("");
        else
            magnitude = std::stod(digits);
    } catch (const std::exception&) {
        // The conversions throw when a value does not fit, and also when an explicit tag such as
        // "!!int" let a text without digits through.
        throw DocumentError("\"server_delay_new\" is out of range: " + text);
    }
    return negative ? -magnitude : magnitude;
}

} // namespace

QString parse_version_text(const QString& body) { return body.trimmed(); }

RemoteSettings parse_remote_settings(const QByteArray& body) {
    const YAML::Node root = load_plain(body, "the remote settings document");
    // An empty document is not a map either and is refused here, unlike in parse_tooltips.
    if (!root.IsMap())
        throw DocumentError(std::string("the remote settings document is not a map but ") + kind_name(kind_of(root)));
    // Tests presence only. A key with an empty value passes: for the delay the kind check below
    // then refuses it, for the disclaimer it means there is none.
    for (const char* key : {"server_delay_new", "disclaimer"})
        if (!root[key])
            throw DocumentError(std::string("the remote settings document lacks the key \"") + key + "\"");

    RemoteSettings settings;
    const YAML::Node delay = root["server_delay_new"];
    const Kind delay_kind = kind_of(delay);
    if (delay_kind != Kind::Int && delay_kind != Kind::Float)
        throw DocumentError(std::string("\"server_delay_new\" is not a number of seconds but ") +
                            kind_name(delay_kind));
    settings.server_delay = to_number(delay.Scalar());
    // Larger delays than a few decades cannot stand for a server clock and would overflow the clocks.
    if (!std::isfinite(settings.server_delay) || std::fabs(settings.server_delay) > 1e9)
        throw DocumentError("\"server_delay_new\" is out of range: " + delay.Scalar());

    // A disclaimer of the wrong kind does not fail here, so the delay stays usable; its kind is
    // kept and disclaimer_line throws when the text is asked for. A plain "no", for instance, is a
    // true/false value and not text. An empty value and a quoted empty text both count as empty.
    const YAML::Node disclaimer = root["disclaimer"];
    const Kind disclaimer_kind = kind_of(disclaimer);
    settings.disclaimer_kind = kind_name(disclaimer_kind);
    if (disclaimer_kind == Kind::Text) {
        settings.disclaimer_text = disclaimer.Scalar();
        settings.disclaimer_empty = settings.disclaimer_text->empty();
    } else {
        settings.disclaimer_empty = disclaimer_kind == Kind::Null;
    }
    return settings;
}

std::optional<std::string> disclaimer_line(const RemoteSettings& settings) {
    // Emptiness is tested first because an empty value has no disclaimer_text either and would
    // otherwise be reported as a wrong kind.
    if (settings.disclaimer_empty)
        return std::nullopt;
    if (!settings.disclaimer_text)
        throw DocumentError("the disclaimer is not text but " + settings.disclaimer_kind);
    return settings.disclaimer_text;
}

TooltipTexts parse_tooltips(const QByteArray& body) {
    const YAML::Node root = load_plain(body, "the tooltip document");
    TooltipTexts texts;
    // A document that is not a map, an empty one included, gives no tooltips rather than an error;
    // invalid YAML still throws from load_plain.
    if (!root.IsMap())
        return texts;
    for (const auto& entry : root) {
        // An entry with a nested map or list is skipped alone, and the others are kept.
        if (!entry.first.IsScalar() || !entry.second.IsScalar())
            continue;
        // A null value gives no tooltip, but a quoted empty text is kept as an empty one. Numbers
        // and true/false values are taken as written.
        if (kind_of(entry.second) == Kind::Null)
            continue;
        texts.emplace_back(entry.first.Scalar(), entry.second.Scalar());
    }
    return texts;
}

} // namespace tavrel
