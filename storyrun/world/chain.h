// Message chains of world objects. A script message to an actor, a scene, a
// flat or any other world object runs through a short chain of scripts: the
// object's own, those of what holds it, and finally the boot file's post
// script. The chain's records are built here, the message sent through the
// script core, and the scripts released again whatever the handlers did.
#ifndef STORYRUN_WORLD_CHAIN_H
#define STORYRUN_WORLD_CHAIN_H

#include <cstdint>

#include "exec.h"
#include "platform/mem.h"
#include "platform/virt.h"

enum { CHAIN_MAX = 4 };

struct WorldChain {
    ScriptContext records[CHAIN_MAX];
    MemHandle handles[CHAIN_MAX];
    int32_t entries[CHAIN_MAX];  // the scripts' cache entries where known, else -1
    int count = 0;
};

// Copies a text into a 16-byte name field (15 characters at most, rest 0).
void chain_set_title(uint8_t *out, const char *text);
// Copies a counted name into a 16-byte name field, cut to 15 characters.
void chain_copy_name(uint8_t *out, const uint8_t *name);

// Appends the script `script` of `file`, titled and named as given, whose
// message target is `target`; the post script ends the chain.
void chain_add(WorldChain *c, VirtualFile *file, ResourceId script, const char *title, const uint8_t *me,
               const uint8_t *target);
void chain_add_post(WorldChain *c, const uint8_t *target);

// Sends the message along the chain and releases its scripts. `used` is what
// the caller already read of its arguments; *count gets it plus what the
// message took.
ScriptError chain_deliver(WorldChain *c, ScriptContext *caller, ScriptToken *message, VarTable *locals,
                          ScriptValue *result, int32_t used, int32_t *count);

// Reads one object name (a text expression followed by a comma) and adds the
// tokens it took to *used.
ScriptError chain_read_name(ScriptContext *caller, ScriptToken *args, VarTable *locals, uint8_t *name,
                            int32_t *used);

// Builds the message text "\"name\"" + sep + call (cut to 255 characters).
void chain_quoted_text(uint8_t *out, const uint8_t *name, const char *sep, const char *call);

// The runtime's own messages: compiles the text and runs it through a sender
// (a statement handler or one bound to `ctx`) with a pseudo context of the
// given title standing for the caller.
using ChainSender = ScriptError (*)(const void *ctx, ScriptContext *caller, ScriptToken *args, VarTable *locals,
                                    ScriptValue *result, int32_t *count);
ScriptError chain_send_text(const uint8_t *text, const char *title, ChainSender sender, const void *ctx);

#endif
