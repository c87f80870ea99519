// SPDX-License-Identifier: GPL-3.0-or-later
// The announcement's TXT records and name, and the found lesson's fields, the same on every
// system.

#include "lesson/dnssd/DnsSd.h"

#include <string_view>

namespace DnsSd {

namespace {

// DNS-SD's limits: a TXT record's string and a service's name, in bytes.
constexpr std::size_t TxtRecordBytes = 255;
constexpr std::size_t ServiceNameBytes = 63;

std::string Record(std::string_view key, std::string_view value) {
    const std::string head = std::string(key) + "=";
    return head + CutUtf8(value, TxtRecordBytes - head.size());
}

} // namespace

std::string CutUtf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return std::string(text);
    std::size_t end = bytes;
    // Back over the continuation bytes (10xxxxxx) to the start of the character cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

std::vector<std::string> TxtRecords(const TAnnouncement& announcement) {
    return {Record("protocol", Protocol), Record("title", announcement.title),
            Record("test", announcement.test), Record("computer", announcement.computer)};
}

std::string ServiceName(const TAnnouncement& announcement) {
    const std::string title = announcement.title.empty() ? announcement.test : announcement.title;
    if (announcement.computer.empty())
        return CutUtf8(title.empty() ? std::string("Урок") : title, ServiceNameBytes);
    const std::string tail = " — " + CutUtf8(announcement.computer, ServiceNameBytes / 2);
    return CutUtf8(title.empty() ? std::string("Урок") : title, ServiceNameBytes - tail.size()) +
           tail;
}

void ReadTxtRecords(const std::vector<std::string>& records, TFoundLesson& lesson) {
    for (const std::string& record : records) {
        const std::size_t equals = record.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string_view key = std::string_view(record).substr(0, equals);
        const std::string value = record.substr(equals + 1);
        if (key == "protocol")
            lesson.protocol = value;
        else if (key == "title")
            lesson.title = value;
        else if (key == "test")
            lesson.test = value;
        else if (key == "computer")
            lesson.computer = value;
    }
}

} // namespace DnsSd
