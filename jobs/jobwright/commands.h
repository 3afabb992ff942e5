// The Commands script of a molecule and the back ends its steps start.
//
// A script line is a command when it begins with a command word (letters
// compared without regard to case): "#", "SaveDebugFiles", "DeleteOutput",
// "CopyArchiveToPreviousArchive", "MergePreviousArchiveIntoArchive",
// "DeleteArchive", "MarkArchiveIncomplete", "PostProcessList",
// "PackConfanalResults", "PackDynconResults", "EndStep", the step commands of
// kSteps and "UpdateGraphics", tested in that order.  Any other line is a
// keyword line of the open step, or is ignored when no step is open.  A step
// command opens a step (one that was open is dropped unrun); "EndStep" merges
// the step's keyword lines into <base>.ovinput and runs the step's program
// from the installation directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "jobs/jobwright/jobstream.h"
#include "platform/process/process.h"

namespace ov::jobwright {

// A step command, the label its back end shows in the monitor record and the
// program file of the installation directory.
struct StepCommand {
  const char* command;
  const char* label;
  const char* program;
};
inline constexpr StepCommand kSteps[] = {
    {"RunMechanics", "Mechanics", "qvmech"},
    {"RunSemiempirical", "Semi-empirical", "qvsemi"},
    {"RunAbinitio", "Abinitio", "orbitalis"},
    {"RunDensityFunctional", "DFT", "qvdft"},
    {"RunBrontel", "Brontel", "qvbrontel"},
    {"RunQuantum", "Quantum Mech.", "qvqm"},
    {"RunConfanal", "Confanal", "torsifind"},
    {"RunDyncon", "Dyncon", "kinetra"},
    {"RunProperty", "Properties", "qvprop"},
    {"RunInitializeJob", "BACKENDSTART", "qvstrt"},
};
inline constexpr StepCommand kGraphicsStep = {"UpdateGraphics", "Graphics", "isosurf"};

// Runs the script read from `commands` over the job file set of `base`
// (files base + suffix in the temporary folder) for `document`.  Returns
// StepCompleted (64) when the script runs to its end, otherwise the result of
// the step that ended it (StepFailed 128, StepStopped 16 of
// jobs/monitor/monitor.h), with its message in `message`.  `exit_code` holds
// the exit code of the last back end started (untouched when none).  Lines
// are read whole; a keyword line read without a line feed gets one.
int RunCommands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                uint32_t& exit_code, int edition);

// Replaces the keyword block of <base>.ovinput (its lines up to and including
// the first that does not begin with "C ") by `keywords` (one empty line when
// it is empty; a line feed added when it does not end with one).  The old
// block, upper-cased, goes to `replaced`.  0, or 128 when a file cannot be
// read or written (the input is then unchanged).
int MergeStepKeywords(const std::string& base, const std::string& keywords, std::string& replaced);

// The current archive <base>.ovarchive keeps its titles, its job line (the
// previous one when its basis-function count is not above 0) and its
// GEOMETRY, HESSIAN, BASIS, WAVEFUNC and BETA sections, and gets every section
// of <base>.ovprevarc it lacks; its other sections are dropped.  The result
// replaces the archive in one rename; nothing changes when either file is
// missing or too short.
void MergePreviousArchive(const std::string& base);
// Columns 31-32 of the archive's job line, " 0", become "-3" (incomplete).
void MarkArchiveIncomplete(const std::string& base);
void DeleteArchiveFile(const std::string& base);
// Copies the job files to Step<nn>.<suffix> in the temporary folder, and
// every <base>_<tail> graphics file to Step<nn>_<tail after its last '_'>;
// missing files are skipped.
void SaveStepFiles(const std::string& base, int step);
// 0 when a graphics request file <base>_*.ovgraphic (first 10 bytes
// "Quorvel PC") exists, 1 otherwise.
int FindGraphicsRequest(const std::string& base);

// Starts `program` on the job file set (one argument, the job command line of
// make_job_argument), shows it with `label` in the molecule's monitor record
// while it runs, waits for it, adds its CPU time to the record and maps its
// code: low 24 bits 0 give 64, 12345 (killed from the monitor) 16, anything
// else 128 with "Return code 0x%x from: %s".  A start that fails gives 128,
// two "*ERROR*" lines at the end of <base>.txt and "Cannot execute: %s.\n%s".
// `exit_code` gets the whole 32-bit code (0 when nothing started).
int RunBackEnd(const std::string& label, const std::string& document, const std::string& base,
               const std::string& program, std::string& message, uint32_t& exit_code, int edition);
// User plus system time of an ended child in whole milliseconds, kept within
// the monitor record's counter.
int32_t CpuMilliseconds(const ov::platform::ChildEnd& end);

// The back-end start the interpreter calls: RunBackEnd unless a test put
// another in its place (nullptr puts RunBackEnd back).
using BackEndRunner = std::function<int(const std::string& label, const std::string& document,
                                        const std::string& base, const std::string& program, std::string& message,
                                        uint32_t& exit_code, int edition)>;
void set_back_end_runner(BackEndRunner runner);

// The runner the document loop calls: RunCommands unless a test put another
// in its place (nullptr puts RunCommands back).
using CommandsRunner = std::function<int(JobStream& commands, const std::string& base, const std::string& document,
                                         std::string& message, uint32_t& exit_code, int edition)>;
void set_commands_runner(CommandsRunner runner);
int run_commands(JobStream& commands, const std::string& base, const std::string& document, std::string& message,
                 uint32_t& exit_code, int edition);

}  // namespace ov::jobwright
