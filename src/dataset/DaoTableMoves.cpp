#include "dataset/DaoTable.h"

#include "dataset/DatabaseError.h"
#include "engine/EngineError.h"

#include <optional>

namespace dataset {

// Moving the current entry: every move is all or nothing, after the automatic save.

void DaoTable::moveEngine(const std::function<Ends()>& move) {
    checkActive();
    checkBrowseMode();
    // All or nothing: when the new entry cannot be read, the cursor goes
    // back to the entry still shown, so every command acts on what the user sees.
    const int from = m_rs->absolutePosition();
    const int known = m_rs->knownCount();
    const Ends before{m_atBof, m_atEof};
    try {
        if (!m_rs->isEmpty()) {
            const Ends ends = move();
            setEnds(ends.bof, ends.eof);
        }
        loadCurrent();
    } catch (...) {
        if (from >= 0 && from < m_rs->knownCount() && m_rs->absolutePosition() != from)
            m_rs->setAbsolutePosition(from);
        setEnds(before.bof, before.eof);
        announceKeysRead(known);
        throw;
    }
    announceKeysRead(known);
    emit recordChanged();
}

void DaoTable::first() {
    moveEngine([this] {
        m_rs->moveFirst();
        return Ends{true, false};
    });
}

void DaoTable::last() {
    moveEngine([this] {
        m_rs->moveLast();
        return Ends{false, true};
    });
}

bool DaoTable::showEntry(engine::RowId id) {
    checkActive();
    checkBrowseMode();
    const std::optional<engine::RowId> before =
        m_rs->absolutePosition() >= 0 ? std::optional(m_rs->bookmark()) : std::nullopt;
    const auto goTo = [this](engine::RowId to) {
        if (m_rs->positionOfBookmark(to) < 0)
            return false;
        moveEngine([this, to] {
            m_rs->setBookmark(to);
            return Ends{false, false};
        });
        // Reading it may have found it deleted meanwhile; then the rows were read anew.
        return m_rs->absolutePosition() >= 0 && m_rs->bookmark() == to;
    };
    if (m_rs->positionOfBookmark(id) < 0) // not among the rows read when the table opened
        reopenAt(std::max(0, m_rs->absolutePosition()));
    if (goTo(id))
        return true;
    // Gone: the entry shown before stays shown.
    if (!before || !goTo(*before))
        emit recordChanged();
    return false;
}

void DaoTable::next() { moveBy(1); }

void DaoTable::prior() { moveBy(-1); }

void DaoTable::moveBy(int distance) {
    moveEngine([&] {
        const int target = std::max(0, m_rs->absolutePosition()) + distance;
        // Enough keys to reach the target, or all of them when it lies behind the last.
        const int count = m_rs->countAtLeast(target + 1);
        m_rs->setAbsolutePosition(std::clamp(target, 0, count - 1));
        // An end is reached only by trying to move past it, as the navigator expects.
        return distance == 0 ? Ends{m_atBof, m_atEof} : Ends{target<0, target> count - 1};
    });
}

void DaoTable::setEnds(bool bof, bool eof) {
    m_atBof = bof;
    m_atEof = eof;
}

bool DaoTable::bof() {
    if (!active() || m_rs->isEmpty())
        return true;
    return m_state != DataSetState::Insert && m_atBof;
}

bool DaoTable::eof() {
    if (!active() || m_rs->isEmpty())
        return true;
    return m_state != DataSetState::Insert && m_atEof;
}

void DaoTable::setRecNo(int n) {
    moveEngine([&] {
        m_rs->setAbsolutePosition(std::clamp(n, 1, m_rs->countAtLeast(n)) - 1);
        return Ends{false, false};
    });
}

bool DaoTable::locate(const QString& fieldName, const QString& value, bool caseInsensitive, bool partialKey) {
    if (!active() || m_rs->isEmpty())
        return false;
    if (!caseInsensitive || !partialKey)
        throw DatabaseError(QStringLiteral("Suche nur nach Anfang und ohne Groß-/Kleinschreibung möglich"));
    const Field* field = findField(fieldName);
    if (!field)
        fail(QStringLiteral("Das Feld '%1' wurde nicht gefunden").arg(fieldName));
    if (field->m_column < 0)
        return false; // the table lacks it
    const int pos = m_rs->findFirstPrefix(field->m_column, value);
    if (pos < 0)
        return false;
    const engine::Bookmark target = m_rs->bookmarkAt(pos);
    moveEngine([&] {
        m_rs->setBookmark(target);
        return Ends{false, false};
    });
    emit rowsChanged();
    return true;
}

} // namespace dataset
