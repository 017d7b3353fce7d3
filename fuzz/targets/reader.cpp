// The whole reader, headless, on a changed demonstration issue with a short script of keys and
// clicks (see support/reader_input.h). Every run must end in one of the defined ways within its
// virtual time: the orderly end (exit code 0, nothing written), the configuration or archive
// stop (exit code 0 and its exact lines), run-time error 203 (exit code 203 and its line), or
// still running when the virtual time limit stops it. A crash, a sanitizer report or a hang in
// real time (libFuzzer's -timeout) is a finding.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/demo_issue.h"
#include "pc/dos.h"
#include "startup/entry.h"
#include "support/harness.h"
#include "support/reader_input.h"

namespace {

constexpr uint64_t kLimitNs = 40 * fuzzing::kNsPerSecond;
constexpr std::string_view kNoConfig =
    "\r\n\r\n\a\r\nCannot load file: lumo.cfg\r\nRun SETUP.EXE and try again.\r\n";
constexpr std::string_view kNoArchive = "Dysk wirtualny nie istnieje\r\n\a\r\n";
constexpr std::string_view kNoEntry = "Plik nie istnieje na dysku\r\n\a\r\n";
constexpr std::string_view kRuntimeError = "Runtime error 203 at ";

bool IsRuntimeErrorLine(const std::string& out) {
  return out.rfind(kRuntimeError, 0) == 0 && out.size() > kRuntimeError.size() + 2 &&
         out.find("\r\n") == out.size() - 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<authoring::IssueEntry> demo = authoring::DemoIssueEntries();
  using fuzzing::ReaderInput;
  const ReaderInput in = ReaderInput::Decode(data, size);

  fuzzing::ClearWorkFolder();
  const auto dir = fuzzing::WorkFolder();
  const std::vector<uint8_t> file = in.ProgramFile(demo);
  if (!file.empty()) fuzzing::WriteFile(dir / "lumo.prg", file);
  if (!(in.flags & ReaderInput::kNoConfig))
    fuzzing::WriteFile(dir / "lumo.cfg", in.config.data(), in.config.size());

  pc::MachineConfig config =
      fuzzing::Config(!(in.flags & ReaderInput::kNoMouse), in.flags & ReaderInput::kMusic);
  config.heapBytes = in.HeapBytes(config.heapBytes);
  fuzzing::ScriptHost host(host::headless::ParseScript(in.ScriptText()).commands, kLimitNs);
  pc::Machine m(host, config);
  const pc::ProgramEnd end = lumo::RunReader(m);
  if (std::getenv("LUMO_FUZZ_VERBOSE")) {
    std::fprintf(stderr, "script:\n%sexit code %d (%s) at %.3f s, %llu frames, output: \"%s\"\n",
                 in.ScriptText().c_str(), end.code,
                 end.reason == pc::EndReason::Exit      ? "exit"
                 : end.reason == pc::EndReason::Stopped ? "stopped"
                                                        : "closed",
                 static_cast<double>(m.Now()) / fuzzing::kNsPerSecond,
                 static_cast<unsigned long long>(host.frames), host.out.c_str());
  }

  switch (end.reason) {
    case pc::EndReason::Stopped:
      FUZZ_CHECK(m.Now() >= kLimitNs, "stopped only by the time limit");
      break;
    case pc::EndReason::Closed:
      fuzzing::Fail("the window was never closed");
    case pc::EndReason::Exit:
      FUZZ_CHECK(m.dos().OpenFiles() == 0, "the program ended with a file open");
      if (end.code == 203) {
        FUZZ_CHECK(IsRuntimeErrorLine(host.out), "run-time error 203 writes its line: " + host.out);
        break;
      }
      FUZZ_CHECK(end.code == 0, "exit code " + std::to_string(end.code));
      FUZZ_CHECK(host.out.empty() || host.out == kNoConfig || host.out == kNoArchive ||
                     host.out == kNoEntry,
                 "an end with exit code 0 writes nothing or a stop's lines: " + host.out);
      if (host.out != kNoConfig)
        FUZZ_CHECK(m.videoBios().Mode() == 0x03, "the program ends in text mode");
      break;
  }
  return 0;
}
