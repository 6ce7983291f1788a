// A simulated operator at the scripted terminal: whenever the program waits for a key and no
// key is left, it reads the screen (which menu is shown, which question stands left of the
// cursor, whether a pause prompt is waiting) and types a well-formed answer to it: a menu key,
// a catalogue number, title, name, card number or position that exists or does not, valid or
// invalid answers, a key for a pause. Its choices come from a seeded generator (the random
// sessions) or from a fuzzer's bytes. At every menu the club's invariants are checked.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "films/film_table.h"
#include "members/member_list.h"
#include "support/club_invariants.h"
#include "support/scripted_terminal.h"

namespace videoklub::test {

// Where the operator's choices come from.
class ChoiceSource {
  public:
    virtual ~ChoiceSource() = default;
    // A number from 0 to bound - 1 (bound > 0).
    virtual std::uint32_t Below(std::uint32_t bound) = 0;
    // True once the source has nothing more to give (a fuzzer's bytes used up).
    virtual bool Exhausted() const { return false; }
};

class SeededChoices : public ChoiceSource {
  public:
    explicit SeededChoices(std::uint32_t seed) : generator_(seed) {}
    std::uint32_t Below(std::uint32_t bound) override {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(generator_);
    }

  private:
    std::mt19937 generator_;
};

// Each choice takes one byte (or two, for bounds above 256); 0 once the bytes are used up.
class ByteChoices : public ChoiceSource {
  public:
    explicit ByteChoices(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint32_t Below(std::uint32_t bound) override;
    bool Exhausted() const override { return next_ >= bytes_.size(); }
    // The next bytes as they are, at most `most` of them.
    std::string RawBytes(std::size_t most);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

class OperatorTerminal : public ScriptedTerminal {
  public:
    struct Settings {
        // Menu commands chosen before the operator heads for the end of work.
        int commands = 300;
        // Keys typed in all, the end included; past them the input ends (status 255).
        int mostKeys = 20000;
        // Now and then a few arbitrary keys instead of an answer (a fuzzer's bytes only).
        bool rawKeys = false;
        // After the commands: back to the main menu and key 3, the end of work.
        bool endTheWork = true;
        // Deleting films and members too; without it the table and the list fill up.
        bool deletes = true;
    };

    OperatorTerminal(ChoiceSource& choices, const FilmTable& films, const MemberList& members,
                     Settings settings);

    // Keeps only the last screen, so a long session takes little memory.
    void Show(const ScreenImage& screen) override { last_ = screen; }
    std::optional<Key> WaitKey() override;
    void Wait(std::uint16_t) override { ++delays_; }
    int Delays() const { return delays_; }

    const ScreenImage& LastScreen() const { return last_; }
    // The invariants, against this session's start, of another club (the one loaded back from
    // the files the session saved).
    std::vector<std::string> CheckClub(const FilmTable& films, const MemberList& members);
    // The invariants that failed, with the screen and the keys that led there.
    const std::vector<std::string>& Faults() const { return faults_; }
    int CommandsChosen() const { return commandsChosen_; }
    int KeysTyped() const { return keysTyped_; }
    int Answers() const { return answers_; }
    int InvariantChecks() const { return invariants_.Checks(); }
    // What the operator met that it did not know (a question it could not read), by kind.
    const std::map<std::string, int>& Unknown() const { return unknown_; }
    // How often each menu key was chosen, as "main 1", "films 4", "members 7".
    const std::map<std::string, int>& MenuKeys() const { return menuKeys_; }

  private:
    // The keys for what the screen asks now; empty when the input is to end.
    std::string NextKeys();
    // 'M', 'F' or 'C' while the main, films or members menu is shown, else 0.
    char MenuShown() const;
    std::string MenuKey(char menu);
    std::string Answer(const std::string& question);
    void CheckInvariants();

    ChoiceSource& choices_;
    const FilmTable& films_;
    const MemberList& members_;
    Settings settings_;
    ClubInvariants invariants_;
    ScreenImage last_{};
    std::vector<std::string> faults_;
    std::string recentKeys_;
    std::map<std::string, int> unknown_;
    std::map<std::string, int> menuKeys_;
    int commandsChosen_ = 0;
    int keysTyped_ = 0;
    int answers_ = 0;
    int delays_ = 0;
    // Keys answered in a row without a menu in between, to leave a command that will not end.
    int answersSinceMenu_ = 0;
};

}  // namespace videoklub::test
