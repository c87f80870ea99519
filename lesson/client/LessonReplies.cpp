// SPDX-License-Identifier: GPL-3.0-or-later
#include "lesson/client/LessonReplies.h"

#include "core/system/Errors.h"
#include "core/system/File.h"
#include "core/system/Platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

using nlohmann::json;

namespace {

// What a reply of this size or more holds is no lesson's: the longest result is a test's log.
constexpr std::size_t MaxTicketSize = 4096;

// Malformed text and valid JSON that is not an object end in the same ELessonReplyError: with
// exceptions turned off the parser returns a discarded value instead of raising its own type.
// Callers can therefore look fields up at once.
json Parse(std::string_view body) {
    json value = json::parse(body, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        throw ELessonReplyError("Ответ сервера урока не прочитан: это не объект JSON");
    return value;
}

// The reference points into object, so callers keep the parsed value in a local for as long as
// they use the field. A field that is present but null counts as found, and the kind checks in the
// callers then refuse it.
const json& Field(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end())
        throw ELessonReplyError(std::string("В ответе сервера урока нет поля «") + name + "»");
    return *found;
}

// No conversion is made: the number 5 where "5" is expected is refused, and an empty string
// passes.
std::string Text(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_string())
        throw ELessonReplyError(std::string("Поле «") + name + "» ответа сервера урока не текст");
    return value.get<std::string>();
}

int Integer(const json& object, const char* name) {
    // A number written as 3.0 is a floating value to the parser and is refused along with texts
    // and null.
    const json& value = Field(object, name);
    if (!value.is_number_integer())
        throw ELessonReplyError(std::string("Поле «") + name +
                                "» ответа сервера урока не целое число");
    // Read into 64 bits first, so that 2147483648 is seen to be out of range and refused instead
    // of being cut down to an int.
    const auto number = value.get<std::int64_t>();
    if (number < INT32_MIN || number > INT32_MAX)
        throw ELessonReplyError(std::string("Поле «") + name +
                                "» ответа сервера урока вне пределов");
    return static_cast<int>(number);
}

// Order and duplicates are kept and an empty list is fine, but one item that is not a text refuses
// the whole list.
std::vector<std::string> Texts(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_array())
        throw ELessonReplyError(std::string("Поле «") + name + "» ответа сервера урока не список");
    std::vector<std::string> texts;
    for (const json& item : value) {
        if (!item.is_string())
            throw ELessonReplyError(std::string("В списке «") + name +
                                    "» ответа сервера урока не текст");
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

TRemoteQuestion ReadQuestion(const json& object) {
    if (!object.is_object())
        throw ELessonReplyError("Вопрос в ответе сервера урока не объект");
    TRemoteQuestion question;
    question.Number = Integer(object, "number");
    question.Total = Text(object, "total");
    question.Text = Text(object, "text");
    const std::vector<std::string> answers = Texts(object, "answers");
    // The copy below writes through Answers.begin() and makes no room of its own, so the count has
    // to be settled before it.
    if (answers.size() != 4)
        throw ELessonReplyError("У вопроса в ответе сервера урока не четыре ответа");
    std::copy(answers.begin(), answers.end(), question.Answers.begin());
    question.TestName = Text(object, "testName");
    question.Hint = Text(object, "hint");
    return question;
}

// Every field must be there, even those that may be empty; the log, for one, is required also when
// logHidden is true.
TRemoteResult ReadResult(const json& object) {
    if (!object.is_object())
        throw ELessonReplyError("Итог в ответе сервера урока не объект");
    TRemoteResult result;
    result.TestName = Text(object, "testName");
    result.Total = Text(object, "total");
    result.Right = Text(object, "right");
    result.WrongList = Text(object, "wrongList");
    result.ShownWrongList = Text(object, "shownWrongList");
    result.Grade = Text(object, "grade");
    result.GradeError = Text(object, "gradeError");
    const json& hidden = Field(object, "logHidden");
    // Only a JSON true or false will do; 0 or "false" is refused.
    if (!hidden.is_boolean())
        throw ELessonReplyError("Поле «logHidden» ответа сервера урока не да или нет");
    result.LogHidden = hidden.get<bool>();
    result.Log = Texts(object, "log");
    const json& chart = Field(object, "chart");
    if (!chart.is_array())
        throw ELessonReplyError("Поле «chart» ответа сервера урока не список");
    for (const json& item : chart) {
        // The object test comes first because Field expects an object. The value may be whole or
        // fractional, 25 or 25.5, as both are read as double below.
        if (!item.is_object() || !Field(item, "value").is_number())
            throw ELessonReplyError("Доля диаграммы в ответе сервера урока не прочитана");
        result.Chart.push_back(TRemoteChartSlice{Field(item, "value").get<double>(),
                                                 Text(item, "label"),
                                                 ReadColor(Text(item, "color"))});
    }
    result.Line = Text(object, "line");
    return result;
}

} // namespace

// An IPv6 host is told by its colons and gets brackets, so that the port's colon stands apart:
// "::1" with port 8740 gives "[::1]:8740", which ParseLessonAddress splits back into the same two
// parts.
std::string TLessonAddress::Text() const {
    const bool v6 = Host.find(':') != std::string::npos;
    return (v6 ? "[" + Host + "]" : Host) + ":" + Port;
}

// The text is first cut into the host and a rest that still has its colon, then each is checked:
// "pc5:8740" gives "pc5" and ":8740". An empty rest means the default port. The problem text is
// cleared on entry, so it stays empty on success.
std::optional<TLessonAddress> ParseLessonAddress(std::string_view text, std::string& problem) {
    problem.clear();
    TLessonAddress address;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            problem = "В адресе урока «" + std::string(text) + "» нет закрывающей «]»";
            return std::nullopt;
        }
        // For "[::1]:8740" the bracket closes at index 4, so the host is the three characters from
        // index 1 and the rest is ":8740". "[]" gives an empty host, refused below.
        address.Host = std::string(text.substr(1, close - 1));
        rest = text.substr(close + 1);
    } else {
        // Without a colon rfind gives npos, and substr(0, npos) is the whole text, so a bare name
        // needs no branch of its own for the host.
        const auto colon = text.rfind(':');
        address.Host = std::string(text.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    // Bytes from 0x80 up let names in UTF-8 through. The parameter is unsigned char because
    // isalnum is undefined for negative values. Spaces, slashes and brackets are refused.
    const auto hostChar = [](unsigned char c) {
        // '%' names the interface of a link-local IPv6 address, as DNS-SD finds them.
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_' || c == '%' ||
               c >= 0x80;
    };
    // The empty host needs its own test, as all_of is true for an empty range.
    if (address.Host.empty() || !std::all_of(address.Host.begin(), address.Host.end(), hostChar)) {
        problem = "Адрес урока «" + std::string(text) + "» не вида компьютер:порт";
        return std::nullopt;
    }
    if (rest.empty()) {
        address.Port = DefaultLessonPort;
        return address;
    }
    // A colon and one to five digits: "[::1]8740" fails for want of the colon, "pc5:" for want of
    // a digit. The length limit also keeps stoi below from overflowing, since the largest value it
    // can meet is 99999.
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6 ||
        !std::all_of(rest.begin() + 1, rest.end(),
                     [](unsigned char c) { return std::isdigit(c); })) {
        problem = "Адрес урока «" + std::string(text) + "» не вида компьютер:порт";
        return std::nullopt;
    }
    const int port = std::stoi(std::string(rest.substr(1)));
    if (port < 1 || port > 65535) {
        problem = "Порт в адресе урока «" + std::string(text) + "» не от 1 до 65535";
        return std::nullopt;
    }
    // Written back from the number, so that leading zeros go: ":00080" becomes "80", and two
    // spellings of one port compare equal.
    address.Port = std::to_string(port);
    return address;
}

// The code, name and class are sent even when empty, while the three optional fields are left out
// altogether. With Resume set the body asks to go on with the attempt of that token.
std::string JoinBody(const TJoinRequest& request) {
    json body = {{"code", request.Code}, {"name", request.Name}, {"class", request.ClassName}};
    if (!request.Computer.empty())
        body["computer"] = request.Computer;
    if (!request.Account.empty())
        body["account"] = request.Account;
    if (!request.Resume.empty())
        body["resume"] = request.Resume;
    // Texts that are not UTF-8 are sent with their bad bytes replaced, never dropped silently
    // into an exception here.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string AnswerBody(int question, int answer) {
    return json{{"question", question}, {"answer", answer}}.dump();
}

// This dump has no replacement for bad UTF-8 and would raise on it; a token that passed ReadJoined
// is 32 ASCII digits, so it does not come to that.
std::string EventsHello(const std::string& token) {
    return json{{"token", token}}.dump();
}

// The readers call this before they parse, so the body of a refusal is not mistaken for a broken
// reply.
void CheckStatus(int status, std::string_view body) {
    if (status >= 200 && status < 300)
        return;
    // Parse is not used here because it would raise ELessonReplyError and lose the status. A 502
    // with an HTML body still becomes ELessonRefused, with an empty Code and a message that names
    // 502.
    const json value = json::parse(body, nullptr, false);
    std::string code;
    std::string message;
    if (value.is_object()) {
        if (const auto found = value.find("error"); found != value.end() && found->is_string())
            code = found->get<std::string>();
        if (const auto found = value.find("message"); found != value.end() && found->is_string())
            message = found->get<std::string>();
    }
    if (message.empty())
        message = "Сервер урока отказал (код " + std::to_string(status) + ")";
    throw ELessonRefused(status, code, message);
}

// All six fields are required. The protocol number is handed on as read, without being compared
// with anything here.
TLessonInfo ReadLessonInfo(int status, std::string_view body) {
    CheckStatus(status, body);
    const json value = Parse(body);
    TLessonInfo info;
    info.Protocol = Integer(value, "protocol");
    info.Title = Text(value, "title");
    info.Test = Text(value, "test");
    info.Count = Text(value, "count");
    info.Computer = Text(value, "computer");
    info.State = Text(value, "state");
    return info;
}

TJoined ReadJoined(int status, std::string_view body) {
    CheckStatus(status, body);
    const json value = Parse(body);
    TJoined joined;
    joined.Token = Text(value, "token");
    joined.Attempt = Text(value, "attempt");
    joined.State = Text(value, "state");
    // CheckStatus has let only 2xx through; of these 200 alone means a resumed attempt, and any
    // other, such as 201, a new one.
    joined.Resumed = status == 200;
    // Only lowercase a to f pass, and the length must be exactly 32.
    const auto hex = [](const std::string& text) {
        return text.size() == 32 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
                   return std::isdigit(c) || (c >= 'a' && c <= 'f');
               });
    };
    // The token goes into a header and a file: nothing but its 32 digits.
    if (!hex(joined.Token) || !hex(joined.Attempt))
        throw ELessonReplyError(
            "Сервер урока прислал ключ попытки не из 32 шестнадцатеричных цифр");
    return joined;
}

// The state decides which part is read: "asking" requires a question, "finished" a result, and
// "waiting" assigns neither. A question sent along with another state is ignored.
TRemoteStep ReadStep(int status, std::string_view body) {
    CheckStatus(status, body);
    const json value = Parse(body);
    TRemoteStep step;
    // The one field here that may be missing; when it is there it must still be a list of texts.
    if (value.contains("messages"))
        step.Messages = Texts(value, "messages");
    const std::string state = Text(value, "state");
    if (state == "asking")
        step.Question = ReadQuestion(Field(value, "question"));
    else if (state == "finished")
        step.Result = ReadResult(Field(value, "result"));
    else if (state != "waiting")
        throw ELessonReplyError("Сервер урока прислал неизвестное состояние «" + state + "»");
    return step;
}

// Unlike the other readers this one does not refuse what it cannot make out: broken JSON, a
// missing event or an unfamiliar name becomes Other, which the session's event loop passes over,
// so such a frame does not cost the connection.
TLessonEvent ReadEvent(std::string_view frame) {
    const json value = json::parse(frame, nullptr, false);
    if (!value.is_object())
        return TLessonEvent::Other;
    const auto found = value.find("event");
    if (found == value.end() || !found->is_string())
        return TLessonEvent::Other;
    const std::string event = found->get<std::string>();
    if (event == "started")
        return TLessonEvent::Started;
    if (event == "ended")
        return TLessonEvent::Ended;
    if (event == "replaced")
        return TLessonEvent::Replaced;
    return TLessonEvent::Other;
}

TColorRgb ReadColor(std::string_view text) {
    // Checked in full before the conversion, because stoul itself would take a sign, leading
    // spaces or a prefix as in "#0x12AB", and would stop silently at the first bad character.
    // "#FF8000" gives 16744448.
    if (text.size() != 7 || text.front() != '#' ||
        !std::all_of(text.begin() + 1, text.end(),
                     [](unsigned char c) { return std::isxdigit(c); }))
        throw ELessonReplyError("Цвет «" + std::string(text) +
                                "» в ответе сервера урока не #RRGGBB");
    return static_cast<TColorRgb>(std::stoul(std::string(text.substr(1)), nullptr, 16));
}

// Loading, saving and forgetting all take the path from here. There is one file, so a new join's
// ticket takes the place of the last.
std::string LessonTicketPath() {
    return Platform::JoinPath(Platform::RuntimeDirectory(), "lesson-token");
}

std::optional<TLessonTicket> LoadLessonTicket() {
    try {
        const std::string path = LessonTicketPath();
        if (!NameExists(path))
            return std::nullopt;
        const json value = Parse(ReadWholeFile(path, MaxTicketSize));
        // The values are given by position and are all strings, so they must follow the order of
        // the fields in TLessonTicket: a swapped pair would still compile.
        TLessonTicket ticket{Text(value, "server"), Text(value, "code"),  Text(value, "name"),
                             Text(value, "class"),  Text(value, "token"), Text(value, "attempt")};
        return ticket;
    } catch (const std::exception&) {
        // A damaged ticket counts as none, so the program can start and the pupil can join afresh.
        return std::nullopt;
    }
}

// Mode 0600 keeps the file to its owner, since the token in it is what a resumed join sends. Bad
// UTF-8 in a name is replaced, as in JoinBody, so that it does not stop the ticket from being
// saved.
void SaveLessonTicket(const TLessonTicket& ticket) {
    const std::string body =
        json{{"server", ticket.Server},   {"code", ticket.Code},   {"name", ticket.Name},
             {"class", ticket.ClassName}, {"token", ticket.Token}, {"attempt", ticket.Attempt}}
            .dump(-1, ' ', false, json::error_handler_t::replace);
    TAtomicFile file(LessonTicketPath(), 0600);
    file.Write(body.data(), body.size());
    file.Commit();
}

// Everything is caught because an exception leaving a noexcept function would end the program.
void ForgetLessonTicket() noexcept {
    try {
        RemoveFile(LessonTicketPath());
    } catch (...) {
        // Nothing to say it to: the result window has closed.
    }
}

// Tries 1 to 5 give 250, 500, 1000, 2000 and 4000 ms, and later ones stay at 4000; zero or less
// gives 250. The loop stops once the limit is reached, so a large count cannot overflow the delay.
std::chrono::milliseconds RetryDelay(int failedTries) {
    std::chrono::milliseconds delay{250};
    for (int i = 1; i < failedTries && delay < std::chrono::milliseconds(4000); ++i)
        delay *= 2;
    // Doubling from 250 lands exactly on 4000; the min matters once the first delay is changed, as
    // 300 would run on to 4800.
    return std::min(delay, std::chrono::milliseconds(4000));
}
