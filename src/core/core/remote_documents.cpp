// Reading the version text, the remote settings document and the tooltip document.
#include "remote_documents.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <vector>

namespace tavrel {

namespace {

// Bounds on a document from the network. Today's documents are a few KB, two levels deep, with some
// dozens of values; these bounds lie far above that and keep a hostile document's cost to a fraction of
// a second and some tens of MB (the YAML reader needs a few hundred bytes per value).
constexpr std::size_t max_document_bytes = 64 * 1024;
// Collections within collections, the top one included.
constexpr std::size_t max_nesting = 64;
// Values and bytes of text visited while checking a document, each use of an alias counted again, per byte
// of its text: nested aliases would otherwise make the check run for hours, and an alias to a long text used
// many times would make the texts handed on take hundreds of MB. The densest text without aliases gives 1.5
// values per byte ("[:,:,:]"), and no value's text is more than 1.5 times its source ("\\L"), so only alias
// expansion reaches this.
constexpr std::size_t max_values_per_byte = 4;
constexpr std::size_t values_allowance = 1024;

// Scalar kinds of plain YAML data, resolved the way YAML 1.1 readers do for untagged plain scalars.
enum class Kind { Null, Bool, Int, Float, Text, Map, List };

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

// The start of a text from the document for a failure description, which must stay short.
std::string excerpt(std::string_view text, std::size_t shown = 60) {
    if (text.size() <= shown)
        return std::string(text);
    return std::string(text.substr(0, shown)) + "... (" + std::to_string(text.size()) + " characters)";
}

const std::string core_tag = "tag:yaml.org,2002:";

// The plain-scalar forms are read by hand, in one pass without recursion: values come from the network
// and may be tens of thousands of characters long.

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> forms) {
    for (const std::string_view form : forms)
        if (text == form)
            return true;
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every character of text (possibly none) is a digit of the base or an underscore.
bool digits_or_underscores(std::string_view text, int base) {
    for (const char c : text) {
        const bool digit = base == 16 ? (is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                                      : (c >= '0' && c < '0' + base);
        if (!digit && c != '_')
            return false;
    }
    return true;
}

std::string_view without_sign(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text;
}

// Optional sign, then: 0 | [1-9][0-9_]* | 0x[0-9a-fA-F_]+ | 0[0-7_]+ | 0b[01_]+
bool is_int_form(std::string_view text) {
    text = without_sign(text);
    if (text.empty())
        return false;
    if (text[0] != '0')
        return is_digit(text[0]) && digits_or_underscores(text.substr(1), 10);
    if (text.size() == 1)
        return true;
    if (text[1] == 'x')
        return text.size() > 2 && digits_or_underscores(text.substr(2), 16);
    if (text[1] == 'b')
        return text.size() > 2 && digits_or_underscores(text.substr(2), 2);
    return digits_or_underscores(text.substr(1), 8);
}

// Optional sign, then [0-9][0-9_]*.[0-9_]* or .[0-9_]+, each with an optional [eE][-+][0-9]+;
// or an optional sign and .inf/.Inf/.INF; or .nan/.NaN/.NAN without a sign.
bool is_float_form(std::string_view text) {
    if (is_one_of(text, {".nan", ".NaN", ".NAN"}))
        return true;
    text = without_sign(text);
    if (is_one_of(text, {".inf", ".Inf", ".INF"}))
        return true;
    const auto skip_digits = [&text](std::size_t at, bool underscores) {
        while (at < text.size() && (is_digit(text[at]) || (underscores && text[at] == '_')))
            ++at;
        return at;
    };
    std::size_t at = 0;
    if (!text.empty() && is_digit(text[0])) {
        at = skip_digits(1, true);
        if (at == text.size() || text[at] != '.')
            return false;
        at = skip_digits(at + 1, true);
    } else if (!text.empty() && text[0] == '.') {
        at = skip_digits(1, true);
        if (at == 1)
            return false;
    } else {
        return false;
    }
    if (at == text.size())
        return true;
    if ((text[at] != 'e' && text[at] != 'E') || at + 1 == text.size() || (text[at + 1] != '-' && text[at + 1] != '+'))
        return false;
    const std::size_t exponent = at + 2;
    at = skip_digits(exponent, false);
    return at > exponent && at == text.size();
}

Kind resolve_plain(std::string_view text) {
    if (is_one_of(text, {"~", "null", "Null", "NULL", ""}))
        return Kind::Null;
    if (is_one_of(text, {"yes", "Yes", "YES", "no", "No", "NO", "true", "True", "TRUE", "false", "False", "FALSE",
                         "on", "On", "ON", "off", "Off", "OFF"}))
        return Kind::Bool;
    if (is_int_form(text))
        return Kind::Int;
    if (is_float_form(text))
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
    throw DocumentError("unsupported type tag " + excerpt(tag));
}

bool is_standard_tag(const std::string& tag) {
    if (tag.compare(0, core_tag.size(), core_tag) != 0)
        return false;
    return is_one_of(std::string_view(tag).substr(core_tag.size()),
                     {"str", "int", "float", "bool", "null", "map", "seq"});
}

// Plain data only: any tag other than the standard ones is refused. The walk is bounded in depth, in
// the values and the text visited, and refuses an alias to a collection that contains it: the reader builds
// such a document as a cyclic graph, and nested aliases as a graph whose expansion is exponential.
class PlainDataCheck final {
public:
    PlainDataCheck(const char* what, std::size_t document_bytes)
        : what_(what), max_values_(document_bytes * max_values_per_byte + values_allowance) {}

    void check(const YAML::Node& node) {
        if (++visited_ > max_values_)
            fail("holds more than " + std::to_string(max_values_) +
                 " values, counting each use of an alias (aliases nested too many times)");
        if (node.IsScalar() && (text_bytes_ += node.Scalar().size()) > max_values_)
            fail("holds more than " + std::to_string(max_values_) +
                 " bytes of text, counting each use of an alias (an alias to a long text used too many times)");
        for (const YAML::Node& ancestor : path_)
            if (node.is(ancestor))
                fail("holds an alias to a collection that contains the alias");
        const std::string& tag = node.Tag();
        if (!tag.empty() && tag != "?" && tag != "!" && !is_standard_tag(tag))
            fail("holds an unsupported type tag: " + excerpt(tag));
        if (!node.IsMap() && !node.IsSequence())
            return;
        if (path_.size() == max_nesting)
            fail("is nested more than " + std::to_string(max_nesting) + " collections deep");
        path_.push_back(node);
        for (const auto& child : node) {
            if (node.IsMap()) {
                check(child.first);
                check(child.second);
            } else {
                check(child);
            }
        }
        path_.pop_back();
    }

private:
    [[noreturn]] void fail(const std::string& why) const { throw DocumentError(std::string(what_) + " " + why); }

    const char* what_;
    const std::size_t max_values_;
    std::size_t visited_ = 0;
    std::size_t text_bytes_ = 0;
    // The collections from the top down to the one being walked.
    std::vector<YAML::Node> path_;
};

YAML::Node load_plain(const QByteArray& body, const char* what) {
    if (static_cast<std::size_t>(body.size()) > max_document_bytes)
        throw DocumentError(std::string(what) + " is larger than " + std::to_string(max_document_bytes) +
                            " bytes (" + std::to_string(body.size()) + " bytes)");
    YAML::Node root;
    try {
        root = YAML::Load(body.toStdString());
    } catch (const YAML::DeepRecursion& error) {
        throw DocumentError(std::string(what) + " is nested too deeply: " + excerpt(error.what(), 300));
    } catch (const YAML::Exception& error) {
        throw DocumentError(std::string(what) + " is not valid YAML: " + excerpt(error.what(), 300));
    }
    PlainDataCheck(what, static_cast<std::size_t>(body.size())).check(root);
    return root;
}

// The whole text as a number in the base, or nothing when it is empty, holds anything else or exceeds 64 bits.
std::optional<double> read_whole(std::string_view text, int base) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<double>(value);
}

// The whole text as a decimal fraction, read the same way whatever the locale's decimal mark.
std::optional<double> read_decimal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The value of an integer or float scalar as resolved above.
double to_number(const std::string& text) {
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text)
        if (c != '_')
            digits += c;
    const bool negative = !digits.empty() && digits[0] == '-';
    const std::string_view magnitude_text = without_sign(digits);
    std::optional<double> magnitude;
    if (magnitude_text.rfind("0x", 0) == 0)
        magnitude = read_whole(magnitude_text.substr(2), 16);
    else if (magnitude_text.rfind("0b", 0) == 0)
        magnitude = read_whole(magnitude_text.substr(2), 2);
    else if (magnitude_text.size() > 1 && magnitude_text[0] == '0' &&
             magnitude_text.find_first_not_of("01234567") == std::string_view::npos)
        magnitude = read_whole(magnitude_text, 8);
    else if (magnitude_text.size() == 4 && magnitude_text[0] == '.' &&
             (magnitude_text[1] == 'i' || magnitude_text[1] == 'I'))
        magnitude = HUGE_VAL;
    else if (magnitude_text.size() == 4 && magnitude_text[0] == '.' &&
             (magnitude_text[1] == 'n' || magnitude_text[1] == 'N'))
        magnitude = std::nan("");
    else
        magnitude = read_decimal(magnitude_text);
    if (!magnitude)
        throw DocumentError("\"server_delay_new\" is out of range: " + excerpt(text));
    return negative ? -*magnitude : *magnitude;
}

} // namespace

QString parse_version_text(const QString& body) { return body.trimmed(); }

RemoteSettings parse_remote_settings(const QByteArray& body) {
    const YAML::Node root = load_plain(body, "the remote settings document");
    if (!root.IsMap())
        throw DocumentError(std::string("the remote settings document is not a map but ") + kind_name(kind_of(root)));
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
        throw DocumentError("\"server_delay_new\" is out of range: " + excerpt(delay.Scalar()));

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
    if (settings.disclaimer_empty)
        return std::nullopt;
    if (!settings.disclaimer_text)
        throw DocumentError("the disclaimer is not text but " + settings.disclaimer_kind);
    return settings.disclaimer_text;
}

TooltipTexts parse_tooltips(const QByteArray& body) {
    const YAML::Node root = load_plain(body, "the tooltip document");
    TooltipTexts texts;
    if (!root.IsMap())
        return texts;
    for (const auto& entry : root) {
        if (!entry.first.IsScalar() || !entry.second.IsScalar())
            continue;
        if (kind_of(entry.second) == Kind::Null)
            continue;
        texts.emplace_back(entry.first.Scalar(), entry.second.Scalar());
    }
    return texts;
}

} // namespace tavrel
