// A visitor for traversal tests that logs its Enter and Leave calls and can skip, fail or throw on cue.
#pragma once

#include "host/jx_visitors.h"

#include <map>
#include <string>
#include <vector>

// The public overrides only add a kind word and pass on to the private Enter and Leave, which
// write the log line first and then look up the answer by entity name. The log belongs to the
// caller, so several visitors can write to one list and their calls appear there in true order.
// The results and throwAt are kept per visitor, so one visitor can skip or fail while another goes
// on.
class RecordingVisitor : public PYRKVisitor {
public:
    // Lines go to log: "<visitor> enter|leave model|occurrence|item <entity name> <depth>".
    RecordingVisitor(const char* name, PYRKVisitorContainer* container, std::vector<std::string>& log)
        : PYRKVisitor(name, container), lines(log) {}

    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override {
        return Enter("item", *item, context, depth);
    }
    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override {
        return Enter("occurrence", *occurrence, context, depth);
    }
    int EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override {
        return Enter("model", *model, context, depth);
    }
    int LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext*,
                                unsigned depth) override {
        return Leave("item", *item, depth);
    }
    int LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext*,
                               unsigned depth) override {
        return Leave("occurrence", *occurrence, depth);
    }
    int LeaveModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext*, unsigned depth) override {
        return Leave("model", *model, depth);
    }

    // Enter results by entity name (0 for the others); the Enter of throwAt throws JxStrongAssertFailed.
    std::map<std::string, int> enterResults;
    // Looked up by name alone, so a model, an occurrence and an item of the same name share one
    // entry.
    std::map<std::string, int> leaveResults;
    // Compared with the bare name on each Enter; an entity without a name gives an empty string,
    // which matches as long as this is unset.
    std::string throwAt;
    // The context of the last Enter.
    PYRKVisitContext* lastContext = nullptr;

private:
    // Keeps the low byte of each UTF-16 unit, so test entities need ASCII names; a null name
    // becomes an empty string.
    static std::string NameOf(const JxPRCAllBase& entity) {
        std::string name;
        for (const char16_t* c = entity.GetName(); c != nullptr && *c != 0; ++c)
            name += static_cast<char>(*c);
        return name;
    }

    void Log(const char* what, const char* kind, const std::string& name, unsigned depth) {
        lines.push_back(std::string(GetName()) + " " + what + " " + kind + " " + name + " " +
                        std::to_string(depth));
    }

    // The line and the context are recorded before the throw, so a throwing Enter is still the
    // last line of the log.
    int Enter(const char* kind, const JxPRCAllBase& entity, PYRKVisitContext* context, unsigned depth) {
        std::string name = NameOf(entity);
        Log("enter", kind, name, depth);
        lastContext = context;
        if (name == throwAt)
            throw JxStrongAssertFailed();
        auto found = enterResults.find(name);
        return found == enterResults.end() ? 0 : found->second;
    }

    int Leave(const char* kind, const JxPRCAllBase& entity, unsigned depth) {
        std::string name = NameOf(entity);
        Log("leave", kind, name, depth);
        auto found = leaveResults.find(name);
        return found == leaveResults.end() ? 0 : found->second;
    }

    // Held by reference: the list must outlive the visitor.
    std::vector<std::string>& lines;
};
