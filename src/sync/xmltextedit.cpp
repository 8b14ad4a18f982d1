/*
 * Turns requests about pugixml nodes into byte ranges of the original text, and splices the new
 * text in when the result is asked for. pugixml supplies only where an element's name stands; the
 * end of its tag, its attributes and its end tag are found by scanning the text from there. A
 * request is measured against the text as it was given and then queued, so offsets stay valid
 * whatever was queued before, but a request does not see the effect of an earlier one. Queued
 * ranges must not overlap, and the scanners rely on the text being well formed.
 */
#include "sync/xmltextedit.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=';
}

// The elements of a tree, depth first, until visit says it has found what it looked for.
template <typename Visit>
bool walk(const pugi::xml_node &node, const Visit &visit)
{
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element && (visit(child) || walk(child, visit)))
            return true;
    return false;
}

pugi::xml_node firstElement(const pugi::xml_node &parent)
{
    for (const pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element)
            return child;
    return {};
}

// The elements, each on a line of its own after space (a line end and an indentation).
std::string eachAfter(const std::string &space, const std::vector<std::string> &elements)
{
    std::string text;
    for (const std::string &element : elements)
        text += space + element;
    return text;
}

} // namespace

XmlTextEdit::XmlTextEdit(std::string_view text, const pugi::xml_node &root)
    : _text(text)
    , _lineEnd(text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n")
    , _step("\t")
    , _emptyClose("/>")
{
    // One step of indentation: what the root's first child stands deeper than the root.
    if (const pugi::xml_node first = firstElement(root); first && _startsLine(_start(first))) {
        const std::string outer = _indentation(_start(root));
        const std::string inner = _indentation(_start(first));
        // Only an indentation that extends the root's own gives a step: a root at the margin and a
        // child after two spaces give two spaces. Otherwise, as when both stand equally deep, the
        // tab stays.
        if (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0)
            _step = inner.substr(outer.size());
    }
    const auto closed = [this](const pugi::xml_node &element) {
        const std::size_t start = _start(element);
        if (!_selfClosed(start))
            return false;
        // What follows the last attribute, up to and including the '>': in <key row="1" /> that is
        // offsets 12 to 15, " />". Returning true ends the walk, so later elements do not override
        // the first.
        _emptyClose = std::string(_text.substr(_attributesEnd(start), _tagEnd(start) - _attributesEnd(start)));
        return true;
    };
    // walk visits only what is below its node, so the root is asked separately, and first.
    if (!closed(root))
        walk(root, closed);
}

std::string XmlTextEdit::childSpace(const pugi::xml_node &parent) const
{
    if (const pugi::xml_node child = firstElement(parent))
        return _spaceBefore(child);
    const std::size_t start = _start(parent);
    return _startsLine(start) ? _lineEnd + _indentation(start) + _step : std::string();
}

std::string XmlTextEdit::deeper(const std::string &space) const
{
    // An empty space means the elements share a line, and what goes inside them then stays on that
    // line too.
    return space.empty() ? space : space + _step;
}

void XmlTextEdit::setAttribute(const pugi::xml_node &element, std::string_view name, std::string_view value)
{
    const std::size_t start = _start(element);
    if (const auto at = _attribute(start, name)) {
        // Only what stands between the quotes is replaced, so the quotes themselves stay as the
        // file has them.
        _edit(at->first, at->second, std::string(value));
    } else {
        const std::size_t end = _attributesEnd(start);
        _edit(end, end, " " + std::string(name) + "=\"" + std::string(value) + "\"");
    }
}

void XmlTextEdit::remove(const pugi::xml_node &element)
{
    // The space after the element stays, so a next sibling or the end tag keeps its own line and
    // indentation.
    _edit(_spaceStart(_start(element)), _end(element), {});
}

void XmlTextEdit::insertBefore(const pugi::xml_node &sibling, const std::vector<std::string> &elements)
{
    std::string text = eachAfter(_spaceBefore(sibling), elements);
    // The new text goes in ahead of the sibling's own space, which the sibling therefore keeps.
    const std::size_t at = _spaceStart(_start(sibling));
    _edit(at, at, std::move(text));
}

void XmlTextEdit::insertAfter(const pugi::xml_node &sibling, const std::vector<std::string> &elements)
{
    std::string text = eachAfter(_spaceBefore(sibling), elements);
    const std::size_t at = _end(sibling);
    _edit(at, at, std::move(text));
}

void XmlTextEdit::prepend(const pugi::xml_node &parent, const std::vector<std::string> &elements)
{
    const std::size_t start = _start(parent);
    if (_selfClosed(start))
        return _open(parent, elements);
    std::string text = eachAfter(childSpace(parent), elements);
    const std::size_t at = _tagEnd(start);
    // With nothing at all between the tags, the end tag needs a space of its own; otherwise the
    // content already there supplies it.
    if (at == _endTagStart(start))
        text += _closeSpace(parent);
    _edit(at, at, std::move(text));
}

void XmlTextEdit::append(const pugi::xml_node &parent, const std::vector<std::string> &elements)
{
    const std::size_t start = _start(parent);
    if (_selfClosed(start))
        return _open(parent, elements);
    std::string text = eachAfter(childSpace(parent), elements);
    // After the last of the content, before the space that the end tag stands after.
    const std::size_t endTag = _endTagStart(start);
    const std::size_t at = _spaceStart(endTag);
    // Both conditions are needed: a parent holding only space already has what the end tag stands
    // after, and one whose last child touches the end tag keeps that layout.
    if (at == _tagEnd(start) && at == endTag)
        text += _closeSpace(parent);
    _edit(at, at, std::move(text));
}

std::string XmlTextEdit::text() const
{
    std::vector<const Edit *> edits;
    for (const Edit &edit : _edits)
        edits.push_back(&edit);
    // In the text's order; at one place, what is put in before what is replaced there.
    std::ranges::stable_sort(edits, [](const Edit *a, const Edit *b) {
        // An attribute added to a self-closed element and the opening of that element both begin
        // where its attributes end. The insertion has to come first, or the attribute would land
        // after the new '>' and the assertion below would fail. Insertions at one place keep the
        // order of the calls, as the sort is stable.
        return a->begin != b->begin ? a->begin < b->begin : (a->begin == a->end) > (b->begin == b->end);
    });
    std::string text;
    std::size_t size = _text.size();
    for (const Edit *edit : edits)
        size += edit->text.size();
    text.reserve(size);
    std::size_t at = 0;
    for (const Edit *edit : edits) {
        assert(edit->begin >= at);
        text.append(_text.substr(at, edit->begin - at));
        text += edit->text;
        at = edit->end;
    }
    text.append(_text.substr(at));
    return text;
}

std::size_t XmlTextEdit::_start(const pugi::xml_node &element) const
{
    // pugixml gives an element's offset as that of its name, after the '<'.
    const std::ptrdiff_t name = element.offset_debug();
    assert(name > 0 && std::size_t(name) <= _text.size() && _text[std::size_t(name) - 1] == '<');
    return std::size_t(name) - 1;
}

std::size_t XmlTextEdit::_tagEnd(std::size_t start) const
{
    // A '>' may stand unescaped in an attribute's value, so quoted text is passed over: in <a
    // b="x>y"> the one at offset 7 is skipped and the result is 11, just past the closing one. It
    // serves for end tags too.
    char quote = 0;
    for (std::size_t at = start + 1; at < _text.size(); ++at) {
        const char c = _text[at];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return at + 1;
    }
    assert(false && "a tag that pugixml read is closed");
    return _text.size();
}

bool XmlTextEdit::_selfClosed(std::size_t start) const
{
    return _text[_tagEnd(start) - 2] == '/';
}

std::size_t XmlTextEdit::_attributesEnd(std::size_t start) const
{
    std::size_t at = start + 1;
    while (!isNameEnd(_text[at]))
        ++at;
    std::size_t end = at;
    for (;;) {
        while (isSpace(_text[at]))
            ++at;
        if (_text[at] == '/' || _text[at] == '>')
            return end;
        while (_text[at] != '"' && _text[at] != '\'')
            ++at;
        // The value ends at the same kind of quote that opened it; the other kind may occur
        // inside.
        at = _text.find(_text[at], at + 1) + 1;
        end = at;
    }
}

std::optional<std::pair<std::size_t, std::size_t>> XmlTextEdit::_attribute(std::size_t start, std::string_view name) const
{
    std::size_t at = start + 1;
    while (!isNameEnd(_text[at]))
        ++at;
    for (;;) {
        while (isSpace(_text[at]))
            ++at;
        if (_text[at] == '/' || _text[at] == '>')
            return std::nullopt;
        const std::size_t nameStart = at;
        while (!isNameEnd(_text[at]))
            ++at;
        const std::string_view found = _text.substr(nameStart, at - nameStart);
        // Passes the '=' and any space around it, so row = "1" is found as well.
        while (_text[at] != '"' && _text[at] != '\'')
            ++at;
        const std::size_t valueStart = at + 1;
        at = _text.find(_text[at], valueStart);
        if (found == name)
            return std::pair{valueStart, at};
        ++at;
    }
}

std::size_t XmlTextEdit::_endTagStart(std::size_t start) const
{
    // The element must not be self-closed, or the search would run on to an end tag of one of its
    // ancestors; the callers check that first.
    const auto startsWith = [this](std::size_t at, std::string_view prefix) {
        return _text.substr(at, prefix.size()) == prefix;
    };
    const auto past = [this](std::size_t at, std::string_view end) { return _text.find(end, at) + end.size(); };
    // The document is well formed: the first end tag at the element's own depth is its own.
    int depth = 0;
    std::size_t at = _tagEnd(start);
    for (;;) {
        at = _text.find('<', at);
        assert(at != std::string_view::npos);
        // Comments, CDATA and processing instructions are skipped whole, since a '<' inside them
        // opens no tag.
        if (startsWith(at, "<!--"))
            at = past(at + 4, "-->");
        else if (startsWith(at, "<![CDATA["))
            at = past(at, "]]>");
        else if (startsWith(at, "<?"))
            at = past(at, "?>");
        else if (startsWith(at, "</")) {
            // In <a><b></b></a>, searched from a, the tag of b raises depth to 1, </b> brings it
            // back to 0, and </a> then finds 0 and is returned.
            if (depth-- == 0)
                return at;
            at = past(at, ">");
        } else {
            if (!_selfClosed(at))
                ++depth;
            at = _tagEnd(at);
        }
    }
}

std::size_t XmlTextEdit::_end(const pugi::xml_node &element) const
{
    const std::size_t start = _start(element);
    return _selfClosed(start) ? _tagEnd(start) : _tagEnd(_endTagStart(start));
}

std::size_t XmlTextEdit::_spaceStart(std::size_t at) const
{
    while (at > 0 && isSpace(_text[at - 1]))
        --at;
    return at;
}

bool XmlTextEdit::_startsLine(std::size_t start) const
{
    const std::size_t space = _spaceStart(start);
    // An element with nothing but space before it in the text counts as starting a line, even
    // without a line end.
    return space == 0 || _text.substr(space, start - space).find('\n') != std::string_view::npos;
}

std::string XmlTextEdit::_indentation(std::size_t start) const
{
    const std::size_t space = _spaceStart(start);
    // Counting from the last line end leaves blank lines and any '\r' out of the indentation.
    const std::size_t line = _text.substr(space, start - space).rfind('\n');
    const std::size_t from = line == std::string_view::npos ? space : space + line + 1;
    return std::string(_text.substr(from, start - from));
}

std::string XmlTextEdit::_spaceBefore(const pugi::xml_node &element) const
{
    // A line of its own, after one line end of the file's kind; else the space as it is.
    const std::size_t start = _start(element);
    if (_startsLine(start))
        return _lineEnd + _indentation(start);
    const std::size_t space = _spaceStart(start);
    return std::string(_text.substr(space, start - space));
}

std::string XmlTextEdit::_closeSpace(const pugi::xml_node &parent) const
{
    const std::size_t start = _start(parent);
    return _startsLine(start) ? _lineEnd + _indentation(start) : std::string();
}

void XmlTextEdit::_open(const pugi::xml_node &parent, const std::vector<std::string> &elements)
{
    const std::size_t start = _start(parent);
    // The range replaced starts at the end of the attributes, so a space before the "/>" goes too:
    // <a /> at the margin becomes <a>, the elements on their lines, and </a> on its own.
    std::string text = ">" + eachAfter(childSpace(parent), elements);
    text += _closeSpace(parent) + "</" + parent.name() + ">";
    _edit(_attributesEnd(start), _tagEnd(start), std::move(text));
}

void XmlTextEdit::_edit(std::size_t begin, std::size_t end, std::string text)
{
    // An empty range is an insertion and an empty text a removal; edits may be queued in any
    // order, as text() sorts them.
    assert(begin <= end && end <= _text.size());
    _edits.push_back({begin, end, std::move(text)});
}
