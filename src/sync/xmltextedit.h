#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Edits made to an XML file's text where they fall, so that every byte outside them stays
// as it was: an editor's own file, or one a hand laid out, comes back with its line ends,
// indentation, quotes and the closing of its empty elements ("/>" or " />") untouched,
// where a document saved whole would be laid out anew. The elements are the nodes pugixml
// parsed from that very text, found by the offsets it gives; the text is kept by view and
// must outlive the edit.
//
// New elements are given as their own text and laid out as their neighbours are: each on
// a line of its own, with the space its siblings stand after, or one step deeper than
// their parent where they have no siblings yet.
class XmlTextEdit
{
public:
    XmlTextEdit(std::string_view text, const pugi::xml_node &root);

    // How the text closes an empty element: as its first one, else "/>".
    const std::string &emptyClose() const { return _emptyClose; }
    // The space that a child of parent stands after: its children's, or one step deeper
    // than parent when it has none; nothing where parent shares its line with others.
    std::string childSpace(const pugi::xml_node &parent) const;
    // The space one step deeper than space.
    std::string deeper(const std::string &space) const;

    // Sets element's attribute to value, given as it stands between double quotes.
    void setAttribute(const pugi::xml_node &element, std::string_view name, std::string_view value);
    // Removes element and the space before it, so that its line goes with it.
    void remove(const pugi::xml_node &element);
    // Puts elements, each after the space sibling stands after, before or after sibling.
    void insertBefore(const pugi::xml_node &sibling, const std::vector<std::string> &elements);
    void insertAfter(const pugi::xml_node &sibling, const std::vector<std::string> &elements);
    // Puts elements at the start or the end of parent's content, opening an empty parent.
    void prepend(const pugi::xml_node &parent, const std::vector<std::string> &elements);
    void append(const pugi::xml_node &parent, const std::vector<std::string> &elements);

    // The text with every edit made.
    std::string text() const;

private:
    struct Edit
    {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };

    std::size_t _start(const pugi::xml_node &element) const;
    std::size_t _tagEnd(std::size_t start) const;
    bool _selfClosed(std::size_t start) const;
    std::size_t _attributesEnd(std::size_t start) const;
    std::optional<std::pair<std::size_t, std::size_t>> _attribute(std::size_t start, std::string_view name) const;
    std::size_t _endTagStart(std::size_t start) const;
    std::size_t _end(const pugi::xml_node &element) const;
    std::size_t _spaceStart(std::size_t at) const;
    bool _startsLine(std::size_t start) const;
    std::string _indentation(std::size_t start) const;
    std::string _spaceBefore(const pugi::xml_node &element) const;
    std::string _closeSpace(const pugi::xml_node &parent) const;
    void _open(const pugi::xml_node &parent, const std::vector<std::string> &elements);
    void _edit(std::size_t begin, std::size_t end, std::string text);

    std::string_view _text;
    std::string _lineEnd;
    std::string _step;
    std::string _emptyClose;
    std::vector<Edit> _edits;
};
