// Runs one conversion through our transcoder, optionally with picture effects through the frame
// hook, and prints its wall time. The effects comparison script drives it.
//
// usage: hook_convert INPUT OUTPUT "OPTIONS" [--hook input|output] [--set EFFECT=VALUE]...
//   OPTIONS is the output option string, e.g. " -c:v libx264 -preset veryfast -an".
//   Effects: brightness, contrast, saturation (others by the same names as clipmoth-cli snapshot).
#include "edit/FrameEffects.h"
#include "media/EventQueue.h"
#include "media/Libraries.h"
#include "media/Transcoder.h"
#include "platform/ProgramFolder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

// Turns the command line into output options and effect values, sets up a single transcoder task
// with them and pumps the event queue until the transcoder reports its end. The effects object is
// connected to the same event table as the local onTerminate handler, and its values are stored
// under the task's number. Standard output gets just the seconds; messages go to standard error.
// The exit code is 2 for a bad command line, 1 for a task that could not be set up or failed, and
// 0 otherwise.
int main(int argc, char** argv) {
    using namespace clipmoth;
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: hook_convert INPUT OUTPUT \"OPTIONS\" [--hook input|output] [--set EFFECT=VALUE]...\n");
        return 2;
    }
    const std::string input = argv[1], output = argv[2];
    media::OutputOptions out;
    out.fileName = output;
    out.options = argv[3];
    edit::EffectValues values;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--hook" && i + 1 < argc) {
            const std::string which = argv[++i];
            // Both flags are assigned together, so a later --hook replaces an earlier one.
            out.videoInputHook = which == "input";
            out.videoOutputHook = which == "output";
        } else if (a == "--set" && i + 1 < argc) {
            const std::string kv = argv[++i];
            const auto eq = kv.find('=');
            const std::string name = kv.substr(0, eq);
            // For "brightness=30" eq is 10, so the number is read from position 11. Without a '='
            // the whole word is the name and the value is 0.
            const int v = eq == std::string::npos ? 0 : std::atoi(kv.c_str() + eq + 1);
            // Maps the command-line names to members, so the loop below can set any of them; a new
            // effect needs just a new row here.
            static const std::pair<const char*, int32_t edit::EffectValues::*> fields[] = {
                {"brightness", &edit::EffectValues::brightness},
                {"contrast", &edit::EffectValues::contrast},
                {"saturation", &edit::EffectValues::saturation},
                {"mosaic", &edit::EffectValues::mosaic},
                {"blur", &edit::EffectValues::blur},
                {"sharpen", &edit::EffectValues::sharpen},
                {"emboss", &edit::EffectValues::emboss},
                {"noise", &edit::EffectValues::noise},
                {"oldfilm", &edit::EffectValues::oldFilm},
                {"red", &edit::EffectValues::red},
                {"green", &edit::EffectValues::green},
                {"blue", &edit::EffectValues::blue}};
            bool known = false;
            for (const auto& [fieldName, field] : fields)
                if (name == fieldName) {
                    values.*field = v;
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "hook_convert: unknown effect %s\n", name.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "hook_convert: unknown argument %s\n", a.c_str());
            return 2;
        }
    }

    media::InitLibraries();
    media::EventQueue queue;
    media::Transcoder transcoder(queue.dispatcher());
    edit::FrameEffects effects(edit::OldFilm::TexturePathIn(platform::ProgramFolder()));
    media::TranscoderEvents events;
    bool done = false, failed = false;
    // A negative task number marks the end of the whole run; other numbers report one task. The |=
    // keeps a failure once it is seen.
    events.onTerminate = [&](int task, bool, bool taskFailed) {
        if (task < 0)
            done = true;
        else
            failed |= taskFailed;
    };
    // Connected before setEvents, so the table handed to the transcoder already holds the effects'
    // handlers.
    effects.connect(events);
    transcoder.setEvents(events);

    media::InputOptions in;
    in.fileName = input;
    const int task = transcoder.AddTask(input, in);
    // SetOutput runs only when AddTask gave a valid number; either failure ends here.
    if (task < 0 || transcoder.SetOutput(task, output, out) < 0) {
        std::fprintf(stderr, "hook_convert: %s\n", transcoder.lastErrorMessage().c_str());
        return 1;
    }
    // Needs the number from AddTask, and must come before StartTask so that the first frames find
    // their values.
    effects.setTaskEffects(task, values);

    // The clock starts here, so adding the task and its output is not counted.
    const auto start = std::chrono::steady_clock::now();
    transcoder.StartTask(1);
    while (!done)
        queue.waitAndRun(std::chrono::milliseconds(100));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) {
        std::fprintf(stderr, "hook_convert: the conversion failed: %s\n", transcoder.taskError(task).c_str());
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}
