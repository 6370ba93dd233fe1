// What the status bar says: the last thing a command said, then, while the
// table is older than the store, that too.
#pragma once

#include <string>

class Cstatus_line {
public:
    // Said until the next command says something; a warning stands out.
    void say(const std::string &text, bool warning = false);
    // How the table differs from the store; empty when it does not.
    void setTableNote(const std::string &note) { m_note = note; }

    const std::string &said() const { return m_said; }
    bool saidWarning() const { return m_warning; }
    // The whole line, UTF-8: "5 calls read. The store has changed …".
    std::string text() const;
    // A table older than the store is worth a warning too.
    bool warns() const { return m_warning || !m_note.empty(); }

private:
    std::string m_said;
    bool m_warning = false;
    std::string m_note;
};
