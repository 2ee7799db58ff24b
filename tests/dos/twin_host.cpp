// The host half of the comparison of the two machines: the configuration
// editor on the virtual PC, its keys from a script and its text page dumped
// at every key wait, in the same formats as the DOS test build KDXTEST.EXE:
// KEYS.SCR holds a character byte and a scan byte per key; PAGES.DMP gets
// the page at each wait, as page_dump.h reads it on both machines;
// SCREEN.TXT the characters of the page the program leaves when it ends. The
// program ends with exit code 254 when the script has no key left.
//
//   twin_host DIRECTORY [MACHINE]
//   twin_host --detect MACHINE
//
// DIRECTORY holds KEYS.SCR and, if the run starts with one, KDX.CFG; the
// program file is taken to lie there. MACHINE is the DOSBox machine type the
// run is compared with (vgaonly, the default, svga_s3, DOSBox's own default,
// ega, cga or hercules, and DOSBox-X's mda and mcga); the virtual PC takes
// the adapter profile of that machine's BIOS (a VGA's for the S3 card, the
// colour display's for the MCGA). With --detect it runs the toolkit's
// adapter detection alone on that profile and prints what DETECT.EXE writes
// to DETECT.TXT on DOS, line for line.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "page_dump.h"
#include "pc/host/virtual_pc.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"
#include "toolkit/screen_cells.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int ScriptEndedCode = 254;

class ScriptWithDump : public host::KeySource {
 public:
  ScriptWithDump(std::vector<uint8_t> script, std::FILE* dump)
      : script_(std::move(script)), dump_(dump) {}

  host::KeyPress WaitForKey() override {
    DumpPage();
    if (next_ + 2 > script_.size()) EndProcess(ScriptEndedCode, nullptr);
    host::KeyPress key{script_[next_], script_[next_ + 1]};
    next_ += 2;
    return key;
  }

 private:
  void DumpPage() {
    uint8_t header[DumpHeaderBytes];
    ReadDumpHeader(header);
    std::fwrite(header, 1, sizeof header, dump_);
    uint8_t row[DumpRowBytes];
    for (uint16_t r = 0; r < DumpRows; ++r) {
      ReadDumpRow(r, row);
      std::fwrite(row, 1, sizeof row, dump_);
    }
    std::fflush(dump_);
  }

  std::vector<uint8_t> script_;
  size_t next_ = 0;
  std::FILE* dump_;
};

// The characters of the page the program leaves, in SCREEN.TXT, as the DOS
// test program FAULTS.EXE writes them with "FAULTS S": 25 lines of 80, each
// ended by CR LF.
void WriteScreenText() {
  std::FILE* screen = std::fopen("SCREEN.TXT", "wb");
  if (screen == nullptr) return;
  uint8_t row[DumpRowBytes];
  for (uint16_t r = 0; r < DumpRows; ++r) {
    ReadDumpRow(r, row);
    for (uint16_t c = 0; c < DumpRowBytes; c += 2)
      std::fputc(row[c], screen);
    std::fputs("\r\n", screen);
  }
  std::fclose(screen);
}

bool AdapterOfMachine(const std::string& machine, host::Adapter& adapter) {
  const struct {
    const char* machine;
    host::Adapter adapter;
  } machines[] = {{"vgaonly", host::Adapter::VGAColour}, {"svga_s3", host::Adapter::VGAColour},
                  {"ega", host::Adapter::EGAColour},     {"cga", host::Adapter::CGA},
                  {"hercules", host::Adapter::Hercules}, {"mda", host::Adapter::MDA},
                  {"mcga", host::Adapter::MCGAColour}};
  for (const auto& known : machines) {
    if (machine == known.machine) {
      adapter = known.adapter;
      return true;
    }
  }
  return false;
}

// The BIOSes of DOSBox and DOSBox-X leave the colour cursor shape 0607h in
// mode 07h, where the BIOS of a real monochrome card sets 0B0Ch, as the
// virtual PC's profiles do; both runs start from the emulators' shape, so
// that the comparison is of the two platform layers and not of the BIOSes.
void StartLikeDosBox(host::Adapter adapter) {
  if (adapter != host::Adapter::Hercules && adapter != host::Adapter::MDA) return;
  Registers registers = {};
  registers.ax = MakeWord(VideoSetCursorShape, 0);
  registers.cx = 0x0607;
  Interrupt(VideoInterrupt, registers);
}

// As DETECT.EXE does it: the opening step of a drawing call runs the
// detection, and a later DetectVideo only hands back what it stored.
int PrintDetection(host::Adapter adapter) {
  host::MachineSetup setup;
  setup.adapter = adapter;
  host::ResetMachine(setup);
  ScreenPage screen = OpenScreenPage(ActivePageRequest);
  int again = DetectVideo();
  std::printf(
      "adapterCode=%d\r\ndisplaySegment=%04X\r\nretracePort=%04X\r\npage=%d\r\n"
      "pageSegment=%04X\r\nrowBytes=%d\r\ndetectAgain=%d\r\n",
      videoState.adapterCode, videoState.displaySegment, videoState.retracePort, screen.page,
      screen.pageSegment, screen.rowBytes, again);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::Adapter adapter = host::Adapter::VGAColour;
  if (argc == 3 && std::string(argv[1]) == "--detect" && AdapterOfMachine(argv[2], adapter))
    return PrintDetection(adapter);
  if (argc < 2 || argc > 3 || (argc == 3 && !AdapterOfMachine(argv[2], adapter))) {
    std::fprintf(stderr,
                 "usage: twin_host DIRECTORY [MACHINE] | --detect MACHINE\n"
                 "  MACHINE: vgaonly, svga_s3, ega, cga, hercules, mda or mcga\n");
    return 2;
  }
  std::string directory = argv[1];
  if (::chdir(directory.c_str()) != 0) {
    std::perror(directory.c_str());
    return 2;
  }
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return 2;

  std::ifstream scriptFile("KEYS.SCR", std::ios::binary);
  std::vector<uint8_t> script((std::istreambuf_iterator<char>(scriptFile)),
                              std::istreambuf_iterator<char>());
  std::FILE* dump = std::fopen("PAGES.DMP", "wb");
  if (!scriptFile || dump == nullptr) {
    std::fprintf(stderr, "twin_host: cannot open KEYS.SCR or PAGES.DMP in %s\n", cwd);
    return 2;
  }

  host::MachineSetup setup;
  setup.adapter = adapter;
  setup.programPath = std::string(cwd) + "/KDXTEST.EXE";
  host::ResetMachine(setup);
  StartLikeDosBox(adapter);
  ScriptWithDump keys(std::move(script), dump);
  host::SetKeySource(&keys);
  host::SetProcessEndHandler([dump](int exitCode, const std::string& message) {
    std::fclose(dump);
    WriteScreenText();
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    std::_Exit(exitCode);
  });
  StartEditor();
}
