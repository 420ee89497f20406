// The fields a type binds to its tags (text/xmlfields.h), held against what the lists cannot
// restate: the tags of the shipped XML files and of a fixture element written by hand that gives
// every tag a value its field does not start with. Each tag must be bound by a list or named as
// read by hand; read into a piece and cloned, the element must change each bound field and the
// copy must carry it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/io.h"
#include "support/support.h"
#include "text/xmlfields.h"

namespace bound_fields {

// The next start or end tag at or after from, past comments and <?...?> lines; npos if none.
inline size_t NextTag(const std::string& text, size_t from) {
    for (size_t at = text.find('<', from); at != std::string::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at);
            if (at == std::string::npos) return at;
        } else if (text.compare(at, 2, "<?") != 0) {
            return at;
        }
    }
    return std::string::npos;
}

// One child element: its tag, and its lines in the parent's text (from the line's start when only
// blanks come before it, through the line end after its close).
struct Child {
    std::string tag;
    size_t begin = 0, end = 0;
};

// The children of the first element of text, in order.
inline std::vector<Child> Children(const std::string& text) {
    std::vector<Child> children;
    const size_t outer = NextTag(text, 0);
    if (outer == std::string::npos) return children;
    size_t at = text.find('>', outer);
    while (at != std::string::npos) {
        const size_t open = NextTag(text, at);
        if (open == std::string::npos || text.compare(open, 2, "</") == 0) break;
        const size_t gt = text.find('>', open);
        if (gt == std::string::npos) break;
        Child child{text.substr(open + 1, text.find_first_of(" />", open + 1) - open - 1), open, gt + 1};
        // The matching close, past children of the same name.
        for (int depth = text[gt - 1] == '/' ? 0 : 1; depth > 0;) {
            const size_t next = NextTag(text, child.end);
            if (next == std::string::npos) return children;
            const bool closing = text.compare(next, 2, "</") == 0;
            const size_t name = next + (closing ? 2 : 1);
            const size_t nameEnd = text.find_first_of(" />", name);
            if (text.compare(name, nameEnd - name, child.tag) == 0 && nameEnd - name == child.tag.size()) {
                depth += closing ? -1 : 1;
            }
            const size_t tagEnd = text.find('>', next);
            if (tagEnd == std::string::npos) return children;
            child.end = tagEnd + 1;
        }
        if (child.end < text.size() && text[child.end] == '\n') ++child.end;
        size_t lineStart = child.begin;
        while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t')) --lineStart;
        if (lineStart == 0 || text[lineStart - 1] == '\n') child.begin = lineStart;
        children.push_back(child);
        at = child.end;
    }
    return children;
}

// The children's tags as the loaders match them: without regard to case.
inline std::set<std::string> ChildTags(const std::string& element) {
    std::set<std::string> tags;
    for (const Child& child : Children(element)) tags.insert(FoldToLowerCase(child.tag));
    return tags;
}

// The element's text with only the children whose (folded) tag keep accepts, laid out as before.
template <class Keep>
std::string KeepChildren(const std::string& element, Keep keep) {
    const std::vector<Child> children = Children(element);
    if (children.empty()) return element;
    std::string kept = element.substr(0, children.front().begin);
    for (const Child& child : children) {
        if (keep(FoldToLowerCase(child.tag))) kept += element.substr(child.begin, child.end - child.begin);
    }
    return kept + element.substr(children.back().end);
}

// Every child tag of every element of that name in the XML files the game ships.
inline std::set<std::string> ShippedTags(const std::string& elementName) {
    std::set<std::string> tags;
    const std::filesystem::path data = FixturePath("../../resources/data");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        if (entry.path().extension() != ".xml") continue;
        for (const std::string& element : ExtractListFromXML(ReadFileToString(entry.path().string(), 0), elementName)) {
            tags.merge(ChildTags(element));
        }
    }
    return tags;
}

template <class... Members>
void AddTags(std::set<std::string>& tags, const XmlFields<Members...>& list) {
    ForEachXmlField(list, [&](const auto& field) { tags.insert(FoldToLowerCase(field.tag)); });
}

template <class T, class... Members>
void ExpectReadAndCloned(const T& fresh, const T& loaded, const T& clone, const XmlFields<Members...>& list) {
    ForEachXmlField(list, [&](const auto& field) {
        EXPECT_NE(loaded.*field.member, fresh.*field.member) << "<" << field.tag << "> was not read";
        EXPECT_EQ(clone.*field.member, loaded.*field.member) << "<" << field.tag << "> was not cloned";
    });
}

template <class T>
void UnlinkIfAny(T& piece) {
    if constexpr (requires { piece.Unlink(); }) piece.Unlink();
}

// A type's element as the test knows it apart from its lists.
struct Element {
    std::string name;                  // "nain"
    std::string fixture;               // a file holding one such element that gives every tag a value
    std::set<std::string> readByHand;  // tags the loader reads itself, outside the lists
};

// Nothing to check beyond the lists.
inline constexpr auto kNothingMore = [](const auto&, const auto&, const std::string&) {};

// The element of the fixture (with the line end a writer ends it with) read by load into a piece
// and copied by clone into a fresh one: every tag of the fixture and of the shipped files is
// bound by the lists or read by hand, the fixture gives every bound tag, each bound field is read
// and carried by the copy, and more(loaded, copy, element) checks what the lists do not hold.
template <class T, class Load, class Clone, class More, class... Lists>
void ExpectEveryBoundField(const Element& type, Load load, Clone clone, More more, const Lists&... lists) {
    const std::string element = ExtractTagFromXML(ReadFileToString(type.fixture, 0), type.name, 0) + "\n";
    ASSERT_GT(element.size(), 1u) << "no <" << type.name << "> in " << type.fixture;

    std::set<std::string> known;
    (AddTags(known, lists), ...);
    for (const std::string& tag : type.readByHand) known.insert(FoldToLowerCase(tag));

    const std::set<std::string> given = ChildTags(element);
    for (const std::string& tag : given)
        EXPECT_TRUE(known.count(tag)) << "the fixture's <" << tag << "> is in no list and not read by hand";
    for (const std::string& tag : known) EXPECT_TRUE(given.count(tag)) << "the fixture leaves out <" << tag << ">";
    const std::set<std::string> shipped = ShippedTags(type.name);
    EXPECT_FALSE(shipped.empty()) << "no <" << type.name << "> in the shipped files";
    for (const std::string& tag : shipped)
        EXPECT_TRUE(known.count(tag)) << "shipped <" << tag << "> is in no list and not read by hand";

    const auto fresh = std::make_shared<T>();
    const auto loaded = std::make_shared<T>();
    const auto copy = std::make_shared<T>();
    load(*loaded, element);
    clone(*copy, loaded);
    (ExpectReadAndCloned(*fresh, *loaded, *copy, lists), ...);
    more(*loaded, *copy, element);
    UnlinkIfAny(*fresh);
    UnlinkIfAny(*loaded);
    UnlinkIfAny(*copy);
}

}  // namespace bound_fields
