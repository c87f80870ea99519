// SPDX-License-Identifier: GPL-3.0-or-later
// The console page as the program carries it: the same bytes as lesson/console/index.html (and
// as an awkward page built the same way), a policy whose hashes are those of the page's own style
// and script, and a page that keeps to what that policy and hostile names need: no inline
// handlers or style attributes, nothing loaded from elsewhere, no HTML made from strings.

#include "lesson/console/ConsolePage.h"
#include "core/system/Digest.h"
#include "tests/console/FixturePage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Base64(const TDigest& digest) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < digest.size(); i += 3) {
        unsigned value = unsigned(digest[i]) << 16;
        const std::size_t left = digest.size() - i;
        if (left > 1)
            value |= unsigned(digest[i + 1]) << 8;
        if (left > 2)
            value |= unsigned(digest[i + 2]);
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
        out += left > 1 ? alphabet[(value >> 6) & 63] : '=';
        out += left > 2 ? alphabet[value & 63] : '=';
    }
    return out;
}

// What stands between <tag> and </tag>, the one such element the page may hold.
std::string Element(std::string_view page, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const std::size_t start = page.find(open);
    EXPECT_NE(start, std::string_view::npos) << tag;
    EXPECT_EQ(page.find(open, start + 1), std::string_view::npos) << "a second <" << tag << ">";
    const std::size_t from = start + open.size();
    const std::size_t end = page.find("</" + tag + ">", from);
    EXPECT_NE(end, std::string_view::npos) << tag;
    return std::string(page.substr(from, end - from));
}

// The sources one directive of the policy names.
std::string Directive(std::string_view policy, const std::string& name) {
    const std::string text(policy);
    const std::regex pattern("(^|; )" + name + " ([^;]*)");
    std::smatch match;
    if (!std::regex_search(text, match, pattern))
        return "<none>";
    return match[2];
}

void ExpectPolicyNamesPage(std::string_view page, std::string_view policy) {
    EXPECT_EQ(Directive(policy, "script-src"),
              "'sha256-" + Base64(Sha256(Element(page, "script"))) + "'");
    EXPECT_EQ(Directive(policy, "style-src"),
              "'sha256-" + Base64(Sha256(Element(page, "style"))) + "'");
    EXPECT_EQ(Directive(policy, "default-src"), "'none'");
    EXPECT_EQ(Directive(policy, "connect-src"), "'self'");
    EXPECT_EQ(Directive(policy, "frame-ancestors"), "'none'");
    EXPECT_EQ(policy.find("unsafe"), std::string_view::npos) << policy;
}

TEST(ConsolePage, TheProgramCarriesThePageByteForByte) {
    EXPECT_EQ(ConsolePageHtml(), ReadBytes(CONSOLE_PAGE));
    EXPECT_EQ(FixturePageHtml(), ReadBytes(FIXTURE_PAGE));
}

TEST(ConsolePage, ThePolicyLetsThePagesOwnStyleAndScriptRunAndNothingElse) {
    {
        SCOPED_TRACE("the console page");
        ExpectPolicyNamesPage(ConsolePageHtml(), ConsolePageCsp());
    }
    {
        SCOPED_TRACE("the awkward page");
        ExpectPolicyNamesPage(FixturePageHtml(), FixturePageCsp());
    }
    // A known digest, so that the base64 above is not only checked against itself.
    EXPECT_EQ(Base64(Sha256("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(ConsolePage, ThePageKeepsToThePolicyAndNeverMakesHtmlOfTexts) {
    const std::string page(ConsolePageHtml());
    const std::string script = Element(page, "script");
    struct TCase {
        const char* name;
        const char* pattern;
        const std::string* where;
    };
    const TCase cases[] = {
        {"an inline event handler", R"(<[^>]*\son[a-z]+\s*=)", &page},
        {"a style attribute", R"(<[^>]*\sstyle\s*=)", &page},
        {"a second script or style with attributes", R"(<(script|style)\s)", &page},
        {"an address of another origin", R"((src|href|action)\s*=\s*"?(https?:)?//)", &page},
        // The one image, the join link's QR code, has no address in the page: the script gives
        // it the server's SVG as a data: address (below).
        {"a resource loaded by the page",
         R"(<(link(?! rel="icon" href="data:,">)|img(?! id="join-qr" alt="[^"]+" hidden>)|iframe|object|embed)\b)",
         &page},
        {"an address given to an element by the script", R"(\.src\s*=(?! "data:image/svg\+xml;))",
         &script},
        {"HTML made from a string", R"(innerHTML|outerHTML|insertAdjacentHTML|document\.write)",
         &script},
        {"code made from a string", R"(\beval\s*\(|new\s+Function\b|setTimeout\(\s*")", &script},
        {"a style attribute set by the script", R"(setAttribute\(\s*"style")", &script},
        {"an address outside the server's own API", R"("(https?|wss?)://[^"])", &script},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::smatch match;
        EXPECT_FALSE(std::regex_search(*row.where, match, std::regex(row.pattern)))
            << "found: " << match.str();
    }
    // The token goes in the header and as the socket's first message, as the protocol has it.
    EXPECT_NE(script.find(R"("Authorization": "Bearer " + token)"), std::string::npos);
    EXPECT_NE(script.find("JSON.stringify({ token: token })"), std::string::npos);
}

} // namespace
