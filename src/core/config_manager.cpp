// The settings file "config.txt": reading, completing, creating and writing it, and checking its values.
#include "config_manager.h"

#include "number_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavrel {

namespace {

const QString black = QStringLiteral("black");
const QString red = QStringLiteral("red");

// Largest size and position value of a geometry text; also Qt's largest widget size.
constexpr int geometry_limit = 16777215;

// Error texts from the JSON reader quote the input; keep what reaches the error log short.
std::string shortened(std::string text) {
    // The limit counts bytes before the dots are added, so a 301-byte text comes back as 303 bytes
    // and a 300-byte one unchanged.
    constexpr std::size_t limit = 300;
    if (text.size() > limit) {
        text.resize(limit);
        text += "...";
    }
    return text;
}

// The phrases carry their own article because they are set straight into sentences such as "is a
// list, not a number". Both whole-number types share one phrase: the JSON reader stores 5 as
// unsigned and -5 as signed, a difference that means nothing to the user.
std::string kind_of(const SettingsMap& value) {
    switch (value.type()) {
    case SettingsMap::value_t::null: return "null";
    case SettingsMap::value_t::boolean: return "true/false";
    case SettingsMap::value_t::number_integer:
    case SettingsMap::value_t::number_unsigned: return "a whole number";
    case SettingsMap::value_t::number_float: return "a fractional number";
    case SettingsMap::value_t::string: return "a text";
    case SettingsMap::value_t::array: return "a list";
    case SettingsMap::value_t::object: return "an object";
    default: return "an unknown kind of value";
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. Returns the offset of the first
// bad byte, or nothing.
std::optional<qsizetype> first_invalid_utf8(const QByteArray& bytes) {
    // Plain char may be signed, and then a byte such as 0xC3 would be negative and fail every
    // range test below.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // Some lead bytes narrow this range for the second byte; the third and fourth bytes may
        // take the full 0x80 to 0xBF.
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // E0 followed by 80 to 9F would spell a code point below U+0800, which has a shorter
            // form.
            if (lead == 0xE0)
                low = 0xA0;
            // ED A0 would begin U+D800, the first surrogate.
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 followed by 80 to 8F would spell a code point below U+10000, which fits in three
            // bytes.
            if (lead == 0xF0)
                low = 0x90;
            // F4 90 would begin U+110000, just past the last code point.
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            // This catches continuation bytes without a lead (80 to BF), C0 and C1, which could
            // only start overlong forms, and F5 to FF.
            return i;
        }
        // A sequence cut off by the end of the data is reported at its lead byte. The test must
        // come before the reads of data[i + 1] and beyond.
        if (size - i < length)
            return i;
        if (data[i + 1] < low || data[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k)
            if (data[i + k] < 0x80 || data[i + k] > 0xBF)
                return i;
        i += length;
    }
    return std::nullopt;
}

// Writes recursively instead of calling dump on the whole map, so that the separators and the
// number format are the ones chosen here; dump serves only for keys and simple values. The
// recursion goes as deep as the value nests, which parse_config_text bounds for maps read from a
// file.
void append_value(std::string& out, const SettingsMap& value) {
    switch (value.type()) {
    case SettingsMap::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += SettingsMap(key).dump(-1, ' ', true);
            out += ": ";
            append_value(out, member);
        }
        out += '}';
        return;
    }
    case SettingsMap::value_t::array: {
        out += '[';
        bool first = true;
        for (const SettingsMap& item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(out, item);
        }
        out += ']';
        return;
    }
    case SettingsMap::value_t::number_float: {
        const double number = value.get<double>();
        // JSON has no spelling for infinity or NaN, so writing one would produce a file that the
        // next load refuses.
        if (!std::isfinite(number))
            throw ConfigError("the number " + format_float(number) + " cannot be written to the settings file");
        out += format_float(number);
        return;
    }
    case SettingsMap::value_t::null:
    case SettingsMap::value_t::boolean:
    case SettingsMap::value_t::number_integer:
    case SettingsMap::value_t::number_unsigned:
    case SettingsMap::value_t::string: out += value.dump(-1, ' ', true); return;
    default: throw ConfigError("a value of unknown kind cannot be written to the settings file");
    }
}

// The compact file form of one value, for messages and for values shown as text.
std::string config_text_of(const SettingsMap& value) {
    std::string out;
    append_value(out, value);
    return out;
}

// The value under `key`, or its default when the map lacks it.
const SettingsMap& stored_or_default(const SettingsMap& config, const std::string& key) {
    // The result refers into either the map or the default table, so the map must outlive it. A
    // key that is in neither makes at() throw, so callers pass only keys of the default table.
    const auto found = config.find(key);
    return found != config.end() ? *found : ConfigManager::default_config.at(key);
}

// Builds messages such as: "Sound Alerts" in config.txt is a text ("maybe"), not true or false.
// For null the value is left out, since kind_of already says it.
[[noreturn]] void refuse(const std::string& key, const SettingsMap& value, const std::string& wanted) {
    const std::string shown = value.is_null() ? std::string() : " (" + shortened(config_text_of(value)) + ")";
    throw ConfigError("\"" + key + "\" in config.txt is " + kind_of(value) + shown + ", not " + wanted);
}

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A tick state: true/false, a whole number (true unless 0), or one of the usual true/false words.
bool read_flag(const std::string& key, const SettingsMap& value) {
    switch (value.type()) {
    case SettingsMap::value_t::boolean: return value.get<bool>();
    case SettingsMap::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case SettingsMap::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case SettingsMap::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        // The whole text must match a word, apart from case: "YES" is true, while " yes" with a
        // blank matches neither list and reaches the refusal at the end.
        for (const char* word : {"true", "yes", "on", "1"})
            if (ascii_equal_ignoring_case(text, word))
                return true;
        for (const char* word : {"false", "no", "off", "0"})
            if (ascii_equal_ignoring_case(text, word))
                return false;
        break;
    }
    default: break;
    }
    refuse(key, value, "true or false");
}

// An empty text counts as all digits, which lets read_announce_pre_time keep an empty entry as it
// is.
bool all_ascii_digits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The voice list shows any value; null means no voice, and a value that is not text shows as the file writes it.
QString read_voice_name(const SettingsMap& value) {
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    // A stored 12 shows as 12, and a stored list as [1, 2].
    return QString::fromStdString(config_text_of(value));
}

// The seconds entry takes only an empty text or digits; anything else leaves it empty.
QString read_announce_pre_time(const std::string& key, const SettingsMap& value) {
    // Only null stops the load here. A fraction such as 60.5, a negative number, a flag or a text
    // such as "60s" gives an empty entry instead.
    switch (value.type()) {
    case SettingsMap::value_t::null: refuse(key, value, "a number of seconds");
    case SettingsMap::value_t::number_unsigned: return QString::number(value.get<std::uint64_t>());
    // A 60 read from the file arrives as unsigned, but the 60 that the default table fills in is a
    // signed integer, so this case must accept values from 0 up as well.
    case SettingsMap::value_t::number_integer: {
        const std::int64_t seconds = value.get<std::int64_t>();
        return seconds >= 0 ? QString::number(seconds) : QString();
    }
    case SettingsMap::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        return all_ascii_digits(text) ? QString::fromStdString(text) : QString();
    }
    default: return {};
    }
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// `from` may equal the text's length, as it does after a trailing point; the count is then 0.
std::size_t count_digits(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i - from;
}

// A decimal number written as text, with optional surrounding blanks: [+-]digits[.digits][e[+-]digits] or
// [+-].digits[e[+-]digits]. Magnitudes beyond the range of a double read as infinite, below it as zero.
std::optional<double> parse_number_text(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no leading plus. A second sign,
    // as in "+-5", is left in the text and fails the digit test below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t whole_digits = count_digits(text, 0);
    std::size_t i = whole_digits;
    std::size_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        fraction_digits = count_digits(text, i + 1);
        i += 1 + fraction_digits;
    }
    // At least one digit is needed on either side of the point. This refuses "" and ".", and also
    // "inf" and "nan", which std::from_chars would accept.
    if (whole_digits + fraction_digits == 0)
        return std::nullopt;
    const std::size_t mantissa_end = i;
    long long exponent = 0; // saturated: only its sign and rough size matter below
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative_exponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent_digits = count_digits(text, i);
        if (exponent_digits == 0)
            return std::nullopt;
        // Stopping once the value reaches 1000000 keeps it at 9999999 or less, so a long run of
        // digits cannot overflow. The index still moves past all the digits afterwards.
        for (std::size_t k = i; k < i + exponent_digits && exponent < 1000000; ++k)
            exponent = exponent * 10 + (text[k] - '0');
        if (negative_exponent)
            exponent = -exponent;
        i += exponent_digits;
    }
    // Anything left over, such as the sign in "50%", makes the text no number.
    if (i != text.size())
        return std::nullopt;

    double magnitude = 0;
    // When the result is out of range, from_chars leaves magnitude untouched and does not say in
    // which direction, so the branch below works that out.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: the decimal order of the first significant digit tells which.
        const std::string_view mantissa = text.substr(0, mantissa_end);
        const std::size_t first = mantissa.find_first_not_of("0.");
        const std::size_t point = whole_digits;
        // The order is the count of whole digits from the first significant one, or minus the
        // zeros after the point. "1e400" has order 1, and 1 + 400 is above 0, so it reads as
        // infinite; ".001e-400" has order -2, and -2 - 400 is below 0, so it reads as zero. An
        // all-zero mantissa never gets here, because zero is in range.
        const long long order = first < point ? static_cast<long long>(point - first)
                                              : -static_cast<long long>(first - point - 1);
        magnitude = order + exponent > 0 ? HUGE_VAL : 0.0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

// The slider's value: a number, true/false as 1/0, or a text holding a decimal number; limited to 0..100.
double read_alert_volume(const std::string& key, const SettingsMap& value) {
    std::optional<double> volume;
    switch (value.type()) {
    case SettingsMap::value_t::boolean: volume = value.get<bool>() ? 1.0 : 0.0; break;
    case SettingsMap::value_t::number_integer:
    case SettingsMap::value_t::number_unsigned:
    case SettingsMap::value_t::number_float: volume = value.get<double>(); break;
    case SettingsMap::value_t::string: volume = parse_number_text(value.get_ref<const std::string&>()); break;
    default: break;
    }
    // NaN compares false with both bounds, so the clamp below would not bring it into range.
    // Infinities may pass: "1e400" becomes 100 and "-1e400" becomes 0.
    if (!volume || std::isnan(*volume))
        refuse(key, value, "a number");
    return std::clamp(*volume, 0.0, 100.0);
}

// A value that is no text and a text that parse_geometry rejects end in the same refusal; there is
// no fallback to the default size for a bad value.
WindowGeometry read_window_size(const std::string& key, const SettingsMap& value) {
    if (value.is_string())
        if (const auto geometry = parse_geometry(value.get_ref<const std::string&>()))
            return *geometry;
    refuse(key, value, "a window geometry such as 500x500 or 500x500+120+80");
}

// Digits, possibly with leading zeros, of a value no larger than geometry_limit.
std::optional<int> take_geometry_number(std::string_view& text) {
    // The view is shortened only on success, so the caller goes on with the first character after
    // the digits.
    std::size_t i = 0;
    long long number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + (text[i] - '0');
        // Testing after each digit keeps the number far below the range of long long, however many
        // digits follow. Leading zeros do no harm: "0500" gives 500.
        if (number > geometry_limit)
            return std::nullopt;
        ++i;
    }
    if (i == 0)
        return std::nullopt;
    text.remove_prefix(i);
    return static_cast<int>(number);
}

// The plus is a separator and always required; a minus after it is the sign. "+-10" gives -10,
// while "-10" is refused. On failure part of the text may already be consumed, so the caller must
// give up.
std::optional<int> take_position(std::string_view& text) {
    if (text.empty() || text.front() != '+')
        return std::nullopt;
    text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const auto number = take_geometry_number(text);
    if (!number)
        return std::nullopt;
    return negative ? -*number : *number;
}

// Converts to the system's local encoding for the console and flushes at once, so the line does
// not wait in the buffer when output is redirected.
void print_info(const QString& message) {
    const QByteArray line = (QStringLiteral("[INFO] ") + message + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

QString quoted_path() { return QLatin1Char('\'') + config_path_for_messages() + QLatin1Char('\''); }

QByteArray read_config_file() {
    // Opening is tried only for an existing regular file, so a folder named config.txt gets a
    // clear message of its own.
    const QFileInfo info(ConfigManager::config_file);
    if (!info.isFile())
        throw ConfigError("config.txt is not a regular file");
    QFile file(ConfigManager::config_file);
    if (!file.open(QIODevice::ReadOnly))
        throw ConfigError("config.txt cannot be read: " + file.errorString().toStdString());
    // Reading one byte past the limit is enough for parse_config_text to notice an oversized file,
    // without taking a huge one into memory.
    QByteArray bytes = file.read(config_size_limit + 1);
    // A failed read can return few or no bytes; without this test it would be reported as an empty
    // or broken file.
    if (file.error() != QFileDevice::NoError)
        throw ConfigError("config.txt cannot be read: " + file.errorString().toStdString());
    return bytes;
}

// Writes the whole file through a temporary file in the same folder that then replaces it, so a failed
// or interrupted write leaves the old file as it was. Unbuffered: a buffered QSaveFile flushes inside
// commit() and still replaces the old file when that flush fails (a full disk leaves a cut-off file).
// Returns why the file could not be written, or nothing.
std::optional<std::string> write_config_file(const QByteArray& text) {
    QSaveFile file(ConfigManager::config_file);
    // Evaluated when called, so it gives the error of the step that has just failed. The fallback
    // text keeps a message from ending in nothing.
    const auto reason = [&file] {
        const QString why = file.errorString();
        return why.isEmpty() ? std::string("unknown error") : why.toStdString();
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return reason();
    if (file.write(text) != text.size()) {
        // The reason is taken before cancelling, so that it tells of the write and not of the
        // cancellation.
        const std::string why = reason();
        file.cancelWriting();
        return why;
    }
    // Only commit puts the new file in place of the old one; until then config.txt is untouched.
    if (!file.commit())
        return reason();
    return std::nullopt;
}

// Turns the returned reason into an exception for load and _create. ConfigManager::save calls
// write_config_file itself, because it reports a failure instead of throwing.
void write_or_throw(const QByteArray& text) {
    if (const auto reason = write_config_file(text))
        throw ConfigError("config.txt cannot be written: " + *reason);
}

} // namespace

// Consumes the text from the left. "800x600+120+-20" gives width 800, the x, height 600, then
// position 120 and -20. Blanks are not skipped anywhere, so "500x500 " is refused.
std::optional<WindowGeometry> parse_geometry(std::string_view text) {
    WindowGeometry geometry;
    const auto width = take_geometry_number(text);
    if (!width || *width < 1 || text.empty() || text.front() != 'x')
        return std::nullopt;
    text.remove_prefix(1);
    const auto height = take_geometry_number(text);
    if (!height || *height < 1)
        return std::nullopt;
    geometry.width = *width;
    geometry.height = *height;
    if (text.empty())
        return geometry;
    const auto x = take_position(text);
    const auto y = x ? take_position(text) : std::nullopt;
    // y stays empty when x failed, so one test covers both. "800x600+120" is refused, because a
    // position needs both numbers.
    if (!y || !text.empty())
        return std::nullopt;
    geometry.has_position = true;
    geometry.x = *x;
    geometry.y = *y;
    return geometry;
}

QString format_geometry(const WindowGeometry& geometry) {
    QString text = QString::number(geometry.width) + QLatin1Char('x') + QString::number(geometry.height);
    // The plus is written even before a negative number, because take_position requires it: -10
    // becomes "+-10".
    if (geometry.has_position)
        text += QLatin1Char('+') + QString::number(geometry.x) + QLatin1Char('+') + QString::number(geometry.y);
    return text;
}

StoredSettings read_stored_settings(const SettingsMap& config, const std::vector<std::string>& event_names) {
    if (!config.is_object())
        throw ConfigError("the settings are not an object but " + kind_of(config));
    // The return type is spelled out as a reference; a plain lambda would copy the value on each
    // call.
    const auto stored = [&config](const std::string& key) -> const SettingsMap& {
        return stored_or_default(config, key);
    };
    StoredSettings settings;
    settings.sound_alerts = read_flag("Sound Alerts", stored("Sound Alerts"));
    settings.voice_name = read_voice_name(stored("Voice Name"));
    settings.announce_start = read_flag("Announce Start", stored("Announce Start"));
    settings.announce_pre = read_flag("Announce Pre", stored("Announce Pre"));
    settings.announce_pre_time = read_announce_pre_time("Announce Pre Time", stored("Announce Pre Time"));
    settings.alert_volume = read_alert_volume("Alert Volume", stored("Alert Volume"));
    settings.window_size = read_window_size("Window Size", stored("Window Size"));
    settings.ticks.reserve(event_names.size());
    for (const std::string& name : event_names) {
        // Event names do not go through stored_or_default, whose lookup throws for a name that the
        // default table lacks; an absent event is simply unticked.
        const auto found = config.find(name);
        settings.ticks.emplace_back(name, found != config.end() && read_flag(name, *found));
    }
    return settings;
}

std::vector<std::string> event_names(const EventColumn& event_data_left, const EventColumn& event_data_right) {
    std::vector<std::string> names;
    names.reserve(event_data_left.size() + event_data_right.size());
    for (const EventColumn* column : {&event_data_left, &event_data_right})
        for (const EventRecord& record : *column)
            names.push_back(record.name);
    return names;
}

SettingsMap parse_config_text(const QByteArray& bytes) {
    if (bytes.size() > config_size_limit)
        throw ConfigError("config.txt is larger than " + std::to_string(config_size_limit / 1024) + " KiB");
    if (bytes.isEmpty())
        throw ConfigError("config.txt is empty");
    // The mark is itself valid UTF-8 and the JSON reader skips it, so neither of the later steps
    // would refuse it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw ConfigError("config.txt begins with a byte-order mark");
    if (const auto offset = first_invalid_utf8(bytes))
        throw ConfigError("config.txt is not valid UTF-8 (byte " + std::to_string(*offset) + ")");

    // The JSON reader takes a NUL byte for the end of its input; JSON allows none outside escapes.
    if (bytes.contains('\0'))
        throw ConfigError("config.txt is not valid JSON: it holds a NUL byte");

    const SettingsMap::parser_callback_t limit_depth = [](int depth, SettingsMap::parse_event_t event,
                                                          SettingsMap&) {
        // `depth` counts the lists and objects already open around this one.
        if ((event == SettingsMap::parse_event_t::object_start || event == SettingsMap::parse_event_t::array_start) &&
            depth >= config_depth_limit)
            throw ConfigError("config.txt nests lists and objects deeper than " +
                              std::to_string(config_depth_limit) + " levels");
        // Returning false would silently drop the value from the result.
        return true;
    };
    SettingsMap config;
    try {
        // The ConfigError thrown by the depth check is not a JSON exception, so it passes the
        // catch below with its own message.
        config = SettingsMap::parse(bytes.cbegin(), bytes.cend(), limit_depth);
    } catch (const SettingsMap::exception& error) {
        throw ConfigError("config.txt is not valid JSON: " + shortened(error.what()));
    }
    // A file holding just 5 or [] is valid JSON but has no keys to look up.
    if (!config.is_object())
        throw ConfigError("config.txt does not hold an object but " + kind_of(config));
    return config;
}

QByteArray config_text(const SettingsMap& config) {
    std::string text;
    append_value(text, config);
    if (static_cast<qsizetype>(text.size()) > config_size_limit)
        throw ConfigError("the settings would be larger than " + std::to_string(config_size_limit / 1024) +
                          " KiB");
    return QByteArray::fromStdString(text);
}

QString config_path_for_messages() {
    QString directory = QDir::toNativeSeparators(QDir::currentPath());
    // A root folder already ends with its separator, and a second one would spoil the path.
    if (!directory.endsWith(QDir::separator()))
        directory += QDir::separator();
    return directory + ConfigManager::config_file;
}

// The order matters: the map is completed first so that `check` sees every default key, and
// written back only after `check` has returned, so a refused value leaves the file untouched.
SettingsMap ConfigManager::load(const ActivityFunction& add_event, const SettingsCheck& check) {
    const bool existed = QFileInfo::exists(config_file);
    if (!existed) {
        // A new file is then read back like one that was already there, so both cases take the
        // same path.
        _create();
        const QString message = QStringLiteral("Config created: ") + quoted_path();
        print_info(message);
        // Reported before the file is read, so the line is there even if a later step throws.
        add_event(message, 0, black);
    }
    SettingsMap config = parse_config_text(read_config_file());
    check_and_update_config(config);
    // An empty std::function would throw when called, and the default argument is empty.
    if (check)
        check(config);
    write_or_throw(config_text(config));
    if (existed)
        add_event(QStringLiteral("Config loaded: ") + quoted_path(), 0, black);
    return config;
}

void ConfigManager::save(const ActivityFunction& add_event, const EventColumn& event_data_left,
                         const EventColumn& event_data_right, bool bool_soundalert, const QString& voice_selected,
                         bool bool_announce_start, bool bool_announce_pre, const QString& entry_announce_pre,
                         double volume_slider, const QString& window_size) {
    std::optional<std::string> failure;
    try {
        // The map is built from nothing rather than from the present file, so keys in config.txt
        // that are not set below are not carried over.
        SettingsMap config = SettingsMap::object();
        config["Sound Alerts"] = bool_soundalert;
        config["Voice Name"] = voice_selected.toStdString();
        config["Announce Start"] = bool_announce_start;
        config["Announce Pre"] = bool_announce_pre;
        // The entry's text is stored as text, so "60" is written with quotes;
        // read_announce_pre_time accepts both forms.
        config["Announce Pre Time"] = entry_announce_pre.toStdString();
        config["Alert Volume"] = volume_slider;
        config["Window Size"] = window_size.toStdString();
        for (const EventColumn* column : {&event_data_left, &event_data_right})
            for (const EventRecord& record : *column)
                config[record.name] = record.variable != nullptr && record.variable->get();
        // config_text throws for a volume that is not finite or a text over the limit, while
        // write_config_file returns its reason. Both end up in `failure`, so the report below has
        // one form.
        failure = write_config_file(config_text(config));
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        add_event(QStringLiteral("Could not save the settings to ") + config_path_for_messages() +
                      QStringLiteral(": ") + QString::fromStdString(*failure),
                  0, red);
        return;
    }
    const QString message = QStringLiteral("Config saved: ") + quoted_path();
    print_info(message);
    add_event(message, 0, black);
}

void ConfigManager::_create() { write_or_throw(config_text(default_config)); }

SettingsMap& ConfigManager::check_and_update_config(SettingsMap& config) {
    // Only absent keys are filled in. A key stored as null counts as present and is left for the
    // checks to judge. New keys go to the end of the map, after those the file already had.
    for (const auto& [key, value] : default_config.items())
        if (!config.contains(key))
            config[key] = value;
    return config;
}

StoredSettings load_stored_settings(const ActivityFunction& add_event, const std::vector<std::string>& event_names) {
    StoredSettings settings;
    // The values are taken inside the check, so a ConfigError from read_stored_settings stops the
    // load before the write-back. When load returns, the check has run and `settings` is filled;
    // the map that load returns is not needed.
    ConfigManager::load(add_event,
                        [&](const SettingsMap& config) { settings = read_stored_settings(config, event_names); });
    return settings;
}

} // namespace tavrel
