// SPDX-License-Identifier: MIT
// The public operations: board detection at morvekInit, then every operation goes to the driver
// of the board kind in board_flag, through one table per operation.
#include "morvek.h"

#include <cerrno>
#include <climits>
#include <cstdio>

#include <pthread.h>

extern "C" {
// Holds the board kind that decides which driver serves each public call. morvekInit fills it by
// detection, and morvekInitSPI overwrites it with the sarn kind. A public function hands its
// arguments to serve or serve_io, which picks the current board's cell from that operation's row
// and calls the driver function there, through a small adapter where the signatures differ. While
// the flag is BOARD_NONE the operations return 0 without reaching a driver, except morvekInitSPI,
// so a caller runs morvekInit or morvekInitSPI first. The flag is plain shared state without a
// lock, and morvekExit leaves it as it is.
int32_t board_flag = BOARD_NONE;
}

namespace {

// One operation's cells, one per board kind: the driver function, or nothing, in which case
// the operation returns 0 at once and touches nothing.
template <typename Cell>
struct Row {
  // Each cell is value-initialised, so a board left out of a row's initializer gets a null pointer
  // and not an indeterminate one. The rows use designated initializers, which must follow this
  // declaration order; a new board kind needs a member here and a case in at().
  Cell none{};
  Cell pelk{};
  Cell mirt{};
  Cell dovan{};
  Cell sarn{};
  Cell corvelo{};
  Cell brask{};

  constexpr Cell at(int32_t board) const {
    switch (board) {
      case BOARD_PELK: return pelk;
      case BOARD_MIRT: return mirt;
      case BOARD_DOVAN: return dovan;
      case BOARD_SARN: return sarn;
      case BOARD_CORVELO: return corvelo;
      case BOARD_BRASK: return brask;
      default: return none;  // also a value the library never sets
    }
  }
};

// A digital I/O cell serves one io_type; any other selector value gets 0 and calls nothing.
constexpr int32_t every_io_type = INT32_MIN;

// The io_type tells which selector value the driver function answers to. In an empty cell it is 0,
// which a caller may also pass, so op has to be tested and not the selector alone.
template <typename Op>
struct ForIoType {
  int32_t io_type = 0;
  Op *op = nullptr;
};

// Params come from the row and Args from the call, as two separate packs, so an argument whose
// type differs slightly is converted at the call instead of making deduction fail. A result of 0
// is ambiguous: drivers such as dovan's also return 0 for success, so the caller cannot tell an
// operation the board lacks from one that worked.
template <typename Result, typename... Params, typename... Args>
int32_t serve(const Row<Result (*)(Params...)> &row, Args... args) {
  const auto op = row.at(board_flag);
  return op == nullptr ? 0 : op(args...);
}

// With dovan's GpioOutSet cell {1, dovan_gpio_out}, io_type 1 calls the driver, while io_type 2
// returns 0 and leaves the outputs alone. The corvelo cell holds every_io_type, so there the
// comparison is skipped and any selector reaches the driver.
template <typename Op, typename... Args>
int32_t serve_io(const Row<ForIoType<Op>> &row, int32_t io_type, Args... args) {
  const ForIoType<Op> cell = row.at(board_flag);
  if (cell.op == nullptr || (cell.io_type != every_io_type && cell.io_type != io_type)) return 0;
  return cell.op(args...);
}

// The drivers' text loops take no length on sending and a 32-bit length on receiving. A length
// beyond that (a negative one passed as unsigned, most likely) is refused as the loops refuse a
// length below 1.
template <auto send>
int32_t without_length(int32_t port, const char *text, uint64_t) {
  // The driver function is a template argument, so each instantiation is an ordinary function
  // whose address fits a ComSendOp cell. The caller's length is dropped here and does not limit
  // what is sent.
  return send(port, text);
}

template <auto receive>
int32_t narrowed(int32_t port, char *buffer, uint64_t length) {
  // 2147483647 passes unchanged; 2147483648, or -1 turned into a uint64_t, becomes -1. A bare cast
  // could turn a huge length into a small positive one: 4294967297 would become 1.
  return receive(port, buffer, length <= INT32_MAX ? static_cast<int32_t>(length) : -1);
}

// The corvelo driver reads from its own controller line: the descriptor is dropped.
template <auto receive>
int32_t from_controller(int32_t, char *buffer, uint64_t length) {
  // The length stays 64 bits wide because corvelo_receive_data checks it against INT32_MAX itself
  // and fails with EINVAL above that. The result is the number of bytes that came, which may be
  // less than length.
  return receive(reinterpret_cast<uint8_t *>(buffer), length);
}

// The corvelo lamp takes the value alone.
template <auto led>
int32_t value_only(uint8_t, uint8_t value) {
  return led(value);
}

using NoArgs = int32_t();
using ComInitOp = int32_t(const char *path, int32_t speed_code);
using ComSendOp = int32_t(int32_t port, const char *text, uint64_t length);
using ComReceiveOp = int32_t(int32_t port, char *buffer, uint64_t length);
using OutSetOp = int32_t(uint8_t channel, uint8_t value);
using GetOp = int32_t(uint8_t channel, uint32_t *result);
using LedSetOp = int32_t(uint8_t channel, uint8_t value);
using AdcGetOp = int32_t(uint8_t channel, uint64_t *result);
using WdtOp = int32_t(uint8_t enable, int32_t timeout);
using CanInitOp = int32_t(const char *name, int32_t bitrate);
using CanSendOp = int32_t(const char *name, uint32_t id, int32_t length, const uint8_t *data);
using CanReceiveThread = void *(void *unused);
using InitSpiOp = int32_t(const char *path, uint8_t mode, uint8_t bits, uint32_t max_speed_hz);
using SendSpiOp = int32_t(const uint8_t *data, uint8_t length);
using ReceiveSpiOp = int32_t(const uint8_t *command, uint8_t command_length, uint8_t *reply,
                             int32_t reply_length);
using ByteOp = int32_t(uint8_t value);
using TimeOp = int32_t(uint16_t time);
using BufferOp = int32_t(uint8_t *buffer);
using VersionOp = int32_t(uint32_t *version);

// The dispatch table, one row per operation.
namespace table {

// The sarn kind is never detected, so its init is never reached from here.
constexpr Row<NoArgs *> Init{.pelk = pelk_init,
                             .mirt = mirt_init,
                             .dovan = dovan_init,
                             .sarn = sarn_init,
                             .corvelo = corvelo_init,
                             .brask = brask_init};
// The sarn cell is in use here, unlike the one in Init: after morvekInitSPI the flag names the
// sarn kind, and morvekExit then calls sarn_exit.
constexpr Row<NoArgs *> Exit{.pelk = pelk_exit,
                             .mirt = mirt_exit,
                             .dovan = dovan_exit,
                             .sarn = sarn_exit,
                             .corvelo = corvelo_exit,
                             .brask = brask_exit};
// The results differ in meaning: corvelo_OpenUart keeps the descriptor in its driver and returns
// just 0 or -1, whereas dovan_OpenUart hands back what open_raw_line returned, for use as the port
// in later calls.
constexpr Row<ComInitOp *> ComInit{.pelk = pelk_OpenUart,
                                   .mirt = pelk_lan2_OpenUart,
                                   .dovan = dovan_OpenUart,
                                   .corvelo = corvelo_OpenUart,  // speed code ignored
                                   .brask = brask_OpenUart};
// No corvelo entry: text cannot be sent to the light controller this way.
constexpr Row<ComSendOp *> ComSend{.pelk = without_length<pelk_send_data>,
                                   .mirt = without_length<pelk_lan2_send_data>,
                                   .dovan = without_length<dovan_send_data>,
                                   .brask = without_length<brask_send_data>};
constexpr Row<ComReceiveOp *> ComReceive{
    .pelk = narrowed<pelk_receive_data>,
    .mirt = narrowed<pelk_lan2_receive_data>,
    .dovan = narrowed<pelk_receive_data>,  // the dovan loop is the same as pelk's
    .corvelo = from_controller<corvelo_receive_data>,
    .brask = narrowed<brask_receive_data>,
};
// The selector belongs to the board: mirt answers to 2, and pelk, dovan and brask to 1. The two
// read rows below use the same numbers, so a change here has to be made there as well.
constexpr Row<ForIoType<OutSetOp>> GpioOutSet{.pelk = {1, pelk_gpio_out},
                                              .mirt = {2, mirt_gpio_out},
                                              .dovan = {1, dovan_gpio_out},
                                              .corvelo = {every_io_type, corvelo_set_do},
                                              .brask = {1, brask_gpio_out}};
// There is no corvelo cell: its driver keeps an output image but offers no read-back, so the call
// returns 0 and *result keeps its old value.
constexpr Row<ForIoType<GetOp>> GpioOutGet{.pelk = {1, pelk_do_get},
                                           .mirt = {2, mirt_do_get},
                                           .dovan = {1, dovan_do_get},
                                           .brask = {1, brask_do_get}};
constexpr Row<ForIoType<GetOp>> GpioInGet{.pelk = {1, pelk_gpio_in},
                                          .mirt = {2, mirt_gpio_in},
                                          .dovan = {1, dovan_gpio_in},
                                          .brask = {1, brask_gpio_in}};
constexpr Row<LedSetOp *> GpioLedSet{
    .pelk = pelk_led, .mirt = mirt_led, .dovan = dovan_led, .corvelo = value_only<corvelo_led>};
constexpr Row<NoArgs *> Buzzer{.pelk = pelk_buzzer_set,
                               .mirt = mirt_buzzer_set,
                               .dovan = dovan_buzzer_set,
                               .brask = brask_buzzer_set};
constexpr Row<AdcGetOp *> AdcGet{.mirt = mirt_adc_get};
constexpr Row<WdtOp *> Wdt{
    .pelk = pelk_wdt, .mirt = mirt_wdt, .dovan = dovan_wdt, .brask = brask_wdt};
// The leading :: is needed. A variable's name is already in scope in its own initializer, so a
// plain CanInit would mean this row and not the driver function.
constexpr Row<CanInitOp *> CanInit{.pelk = ::CanInit, .mirt = ::CanInit, .dovan = ::CanInit};
constexpr Row<CanSendOp *> CanSend{.pelk = can_send, .mirt = can_send, .dovan = can_send};
// These cells have the signature of a pthread start routine, so morvekCanReceive looks the row up
// itself and does not go through serve.
constexpr Row<CanReceiveThread *> CanReceive{
    .pelk = can_receive, .mirt = can_receive, .dovan = can_receive};
// Every kind, none included: opening the SPI link makes the board a sarn board.
constexpr Row<InitSpiOp *> InitSPI{.none = sarn_init_SPI,
                                   .pelk = sarn_init_SPI,
                                   .mirt = sarn_init_SPI,
                                   .dovan = sarn_init_SPI,
                                   .sarn = sarn_init_SPI,
                                   .corvelo = sarn_init_SPI,
                                   .brask = sarn_init_SPI};
// The SPI transfers and the close have a sarn cell alone, so they return 0 without effect until
// morvekInitSPI has set the flag.
constexpr Row<SendSpiOp *> SendSPI{.sarn = sarn_send_SPI};
constexpr Row<ReceiveSpiOp *> ReceiveSPI{.sarn = sarn_receive_SPI};
constexpr Row<NoArgs *> CloseSPI{.sarn = sarn_close_SPI};
constexpr Row<NoArgs *> GetState{.corvelo = corvelo_get_state};
constexpr Row<ByteOp *> SetLedBrightness{.corvelo = corvelo_set_brightness};
constexpr Row<BufferOp *> ReadLightInfo{.corvelo = corvelo_read_light_info};
constexpr Row<ByteOp *> SoftwareTrigger{.corvelo = corvelo_software_trigger};
constexpr Row<TimeOp *> LedOffTmr{.corvelo = corvelo_led_tmr};
constexpr Row<TimeOp *> LedTriggerTmr{.corvelo = corvelo_trigger_led_tmr};
constexpr Row<TimeOp *> TriggerDelay{.corvelo = corvelo_trigger_delay};
constexpr Row<TimeOp *> TriggerTmr{.corvelo = corvelo_trigger_tmr};
constexpr Row<NoArgs *> SaveParam{.corvelo = corvelo_save_param};
constexpr Row<BufferOp *> ReadParam{.corvelo = corvelo_read_param};
constexpr Row<VersionOp *> GetMcuVersion{.corvelo = corvelo_get_version};
constexpr Row<ByteOp *> TriggerControl{.corvelo = corvelo_control_tri};

}  // namespace table

}  // namespace

extern "C" {

int32_t morvekInit(void) {
  // The x86 check runs only when the ARM check found nothing, so a board the first one recognises
  // is never overridden. A second call detects afresh and replaces a sarn kind set by
  // morvekInitSPI.
  board_flag = arm_board_check();
  if (board_flag == BOARD_NONE) board_flag = x86_board_check();
  if (board_flag == BOARD_NONE) return -1;
  std::printf("board_flag:%d\n", board_flag);
  return serve(table::Init);
}

// Because the flag survives, later operations still go to the same driver. On corvelo the line is
// closed by then, and its commands fail with EBADF.
int32_t morvekExit(void) { return serve(table::Exit); }

int32_t morvekComInit(const char *path, int32_t speed_code) {
  return serve(table::ComInit, path, speed_code);
}

int32_t morvekComSend(int32_t port, const char *text, uint64_t length) {
  return serve(table::ComSend, port, text, length);
}

int32_t morvekComReceive(int32_t port, char *buffer, uint64_t length) {
  return serve(table::ComReceive, port, buffer, length);
}

int32_t morvekGpioOutSet(uint8_t channel, uint8_t value, int32_t io_type) {
  // The selector comes last in the public signature but first in serve_io, which uses it up and
  // forwards only the remaining arguments to the driver.
  return serve_io(table::GpioOutSet, io_type, channel, value);
}

int32_t morvekGpioOutGet(uint8_t channel, uint32_t *result, int32_t io_type) {
  return serve_io(table::GpioOutGet, io_type, channel, result);
}

int32_t morvekGpioInGet(uint8_t channel, uint32_t *result, int32_t io_type) {
  return serve_io(table::GpioInGet, io_type, channel, result);
}

int32_t morvekGpioLedSet(uint8_t channel, uint8_t value) {
  return serve(table::GpioLedSet, channel, value);
}

int32_t morvekBuzzer(void) { return serve(table::Buzzer); }

int32_t morvekAdcGet(uint8_t channel, uint64_t *result) {
  return serve(table::AdcGet, channel, result);
}

int32_t morvekWdt(uint8_t enable, int32_t timeout) { return serve(table::Wdt, enable, timeout); }

int32_t morvekCanInit(const char *name, int32_t bitrate) {
  return serve(table::CanInit, name, bitrate);
}

int32_t morvekCanSend(const char *name, uint32_t id, int32_t length, const uint8_t *data) {
  return serve(table::CanSend, name, id, length, data);
}

int32_t morvekCanReceive(const char *name, int32_t seconds, int32_t microseconds) {
  // The name is replaced when null because passing a null pointer to %s is undefined.
  std::printf("Calling can_receive for CAN interface: %s\n", name != nullptr ? name : "(null)");
  CanReceiveThread *const body = table::CanReceive.at(board_flag);
  // This test comes before the shared variables are set, so a board without CAN receive leaves
  // them untouched and starts no thread.
  if (body == nullptr) return 0;
  // The thread reads these; nothing touches them again until it has been joined.
  receive_can = name;
  time_sec = seconds;
  time_usec = microseconds;
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, body, nullptr);
  if (error != 0) {
    errno = error;  // pthread_create reports through its result, perror reads errno
    std::perror("Failed to create receive thread");
    return 1;
  }
  // The caller blocks until the receive thread ends, which also keeps the name pointer valid for
  // as long as the thread may read it. The thread's own result is discarded, so 0 means that it
  // ran, not that a frame arrived.
  pthread_join(thread, nullptr);
  return 0;
}

int32_t morvekInitSPI(const char *path, uint8_t mode, uint8_t bits, uint32_t max_speed_hz) {
  InitSpiOp *const op = table::InitSPI.at(board_flag);
  if (op == nullptr) return 0;
  // The flag changes before the link is opened and stays changed if opening fails. From then on
  // operations without a sarn cell, such as GPIO, the buzzer and the watchdog, return 0 until
  // morvekInit detects the board again.
  board_flag = BOARD_SARN;
  return op(path, mode, bits, max_speed_hz);
}

int32_t morvekSendSPI(const uint8_t *data, uint8_t length) {
  return serve(table::SendSPI, data, length);
}

int32_t morvekReceiveSPI(const uint8_t *command, uint8_t command_length, uint8_t *reply,
                         int32_t reply_length) {
  return serve(table::ReceiveSPI, command, command_length, reply, reply_length);
}

int32_t morvekCloseSPI(void) { return serve(table::CloseSPI); }

int32_t morvekGetState(void) { return serve(table::GetState); }

// The unnamed first argument is accepted and ignored, as in the timer calls below: the corvelo
// functions take no channel.
int32_t morvekSetLedBrightness(uint8_t, uint8_t brightness) {
  return serve(table::SetLedBrightness, brightness);
}

// No length is passed, so the buffer must have room for the driver's whole block of 26 bytes. The
// same holds for morvekReadParam.
int32_t morvekReadLightInfo(uint8_t *buffer) { return serve(table::ReadLightInfo, buffer); }

int32_t morvekSoftwareTrigger(int32_t count) {
  // Only the low byte goes on: 300 becomes 44, and 256 becomes 0, which trigger_frame turns into a
  // single trigger.
  return serve(table::SoftwareTrigger, static_cast<uint8_t>(count & 0xFF));
}

// The time travels as two bytes, high byte first: 1000 is 0x03E8 and goes out as 0x03, 0xE8.
int32_t morvekLedOffTmr(uint8_t, uint16_t time) { return serve(table::LedOffTmr, time); }

int32_t morvekLedTriggerTmr(uint8_t, uint16_t time) { return serve(table::LedTriggerTmr, time); }

int32_t morvekTriggerDelay(uint8_t, uint16_t time) { return serve(table::TriggerDelay, time); }

int32_t morvekTriggerTmr(uint8_t, uint16_t time) { return serve(table::TriggerTmr, time); }

int32_t morvekSaveParam(void) { return serve(table::SaveParam); }

int32_t morvekReadParam(uint8_t *buffer) { return serve(table::ReadParam, buffer); }

// On corvelo *version is written only after a complete 6-byte reply; a short reply gives -1 and
// leaves it unchanged.
int32_t morvekGetMcuVersion(uint32_t *version) { return serve(table::GetMcuVersion, version); }

int32_t morvekTriggerControl(uint8_t value) { return serve(table::TriggerControl, value); }

}  // extern "C"
