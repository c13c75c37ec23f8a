#include "platform/ui/controls/TextEditing.h"

#include "platform/ui/core/Window.h"

#include <algorithm>
#include <glib.h>
#include <pango/pango.h>
#include <vector>

namespace kw {

std::size_t previousCharacterBoundary(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    if (offset == 0)
        return 0;
    const char* begin = text.data();
    if (!g_utf8_validate(begin, gssize(offset), nullptr)) {
        // Not text Pango can segment: step back one code point by its lead byte.
        const char* previous = g_utf8_find_prev_char(begin, begin + offset);
        return previous ? std::size_t(previous - begin) : 0;
    }
    glong characters = g_utf8_strlen(begin, gssize(offset));
    std::vector<PangoLogAttr> attributes(std::size_t(characters) + 1);
    pango_get_log_attrs(begin, int(offset), -1, pango_language_get_default(), attributes.data(), int(attributes.size()));
    for (glong i = characters - 1; i > 0; --i) {
        if (attributes[std::size_t(i)].is_cursor_position)
            return std::size_t(g_utf8_offset_to_pointer(begin, i) - begin);
    }
    return 0;
}

TextEditor::TextEditor(View& owner)
    : m_owner(owner)
{
}

bool TextEditor::setText(std::string text)
{
    if (text == m_text)
        return false;
    m_text = std::move(text);
    return true;
}

bool TextEditor::beginEditing()
{
    if (m_editing)
        return true;
    Window* window = m_owner.window();
    if (!window || !m_owner.canBecomeFirstResponder())
        return false;
    // The hooks may drop the last reference to the owner.
    auto keepAlive = m_owner.weak_from_this().lock();
    if (m_hooks.shouldBegin && !m_hooks.shouldBegin())
        return false;
    if (Responder* current = window->firstResponder(); current && current != &m_owner) {
        if (!current->resignFirstResponder())
            return false;
    }
    window->setFirstResponder(&m_owner);
    m_editing = true;
    if (m_hooks.didBegin)
        m_hooks.didBegin();
    return true;
}

bool TextEditor::endEditing()
{
    if (!m_editing)
        return true;
    Window* window = m_owner.window();
    bool forced = !window || window->firstResponder() != &m_owner;
    auto keepAlive = m_owner.weak_from_this().lock();
    if (!forced && m_hooks.shouldEnd && !m_hooks.shouldEnd())
        return false;
    m_editing = false;
    if (window && window->firstResponder() == &m_owner)
        window->setFirstResponder(nullptr);
    if (m_hooks.didEnd)
        m_hooks.didEnd();
    return true;
}

bool TextEditor::replace(TextRange range, std::string_view replacement)
{
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    auto keepAlive = m_owner.weak_from_this().lock();
    if (m_hooks.shouldChange && !m_hooks.shouldChange(range, replacement))
        return false;
    m_text.replace(range.location, range.length, replacement);
    if (m_hooks.didChange)
        m_hooks.didChange();
    return true;
}

void TextEditor::insertAtEnd(std::string_view text)
{
    if (!m_editing || text.empty())
        return;
    replace({m_text.size(), 0}, text);
}

void TextEditor::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    std::size_t start = previousCharacterBoundary(m_text, m_text.size());
    replace({start, m_text.size() - start}, {});
}

} // namespace kw
