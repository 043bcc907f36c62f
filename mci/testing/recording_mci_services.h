#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mci/mci_services.h"

namespace mci::testing {

// A double of the MCI services for tests of the exact calls a class makes. Every call is
// recorded; answers come from a script set up beforehand. IsTextUnicode is the real one.
class RecordingMciServices final : public MciServices {
 public:
  // --- script ---
  // The next mciSendStringA writes `text` and a NUL into the reply buffer and returns `result`.
  void reply(std::string text, MCIERROR result = 0);
  // The next mciSendStringA copies these bytes into the buffer as they are (no NUL added; at most
  // the buffer's size) and returns `result`.
  void reply_bytes(std::string bytes, MCIERROR result = 0);
  // The next mciSendStringA fails with `result` and leaves the buffer untouched.
  void fail(MCIERROR result);
  // mciSendStringA calls beyond the script write an empty reply and return 0.

  // mciGetErrorStringA knows `code`: it writes `text` and a NUL. Unknown codes answer 0.
  void error_text(MCIERROR code, std::string text);
  // mciGetErrorStringA writes these bytes for `code` as they are.
  void error_bytes(MCIERROR code, std::string bytes);
  void device_id(std::string name, MCIDEVICEID id);
  void creator_task(MCIDEVICEID device, HTASK task);
  // The next mciSendCommandA returns `result` (later ones 0).
  void command_result(MCIERROR result);
  // mciSetYieldProc accepts this device; the others are refused.
  void yield_device(MCIDEVICEID device);
  void open_window(HWND window);
  void close_window(HWND window);

  // --- record ---
  struct SentString {
    std::string command;
    UINT reply_size;
    HWND callback;
  };
  // Every call in order, written like "mciGetCreatorTask(12)".
  const std::vector<std::string>& calls() const { return calls_; }
  // Every mciSendStringA call in order.
  const std::vector<SentString>& sent() const { return sent_; }
  // The command strings of the mciSendStringA calls, in order.
  std::vector<std::string> sent_commands() const;
  // How many scripted replies have not been used.
  std::size_t unused_replies() const { return replies_.size(); }

  // --- services ---
  MCIERROR mciSendStringA(const char* command, char* reply, UINT reply_size,
                          HWND callback) override;
  BOOL mciGetErrorStringA(MCIERROR error, char* text, UINT text_size) override;
  MCIDEVICEID mciGetDeviceIDA(const char* device) override;
  HTASK mciGetCreatorTask(MCIDEVICEID device) override;
  MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                           DWORD_PTR parameters) override;
  YIELDPROC mciGetYieldProc(MCIDEVICEID device, DWORD* yield_data) override;
  BOOL mciSetYieldProc(MCIDEVICEID device, YIELDPROC procedure, DWORD yield_data) override;
  BOOL IsWindow(HWND window) override;
  BOOL IsTextUnicode(const void* bytes, int size, int* mask) override;

 private:
  struct Reply {
    enum class Kind { text, bytes, untouched } kind;
    std::string content;
    MCIERROR result;
  };

  std::vector<std::string> calls_;
  std::vector<SentString> sent_;
  std::deque<Reply> replies_;
  std::map<MCIERROR, std::string> error_bytes_;
  std::map<std::string, MCIDEVICEID> device_ids_;
  std::map<MCIDEVICEID, HTASK> creator_tasks_;
  std::deque<MCIERROR> command_results_;
  std::set<MCIDEVICEID> yield_devices_;
  std::map<MCIDEVICEID, std::pair<YIELDPROC, DWORD>> yield_procs_;
  std::set<HWND> windows_;
};

}  // namespace mci::testing
