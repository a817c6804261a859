// Targets on a modelled I2C bus: the interface a controller drives, and the
// board's devices: serial EEPROMs and a real-time clock.
//
// A controller calls Start for each START or repeated START addressed to
// the target, Write for each byte it sends, Read for each byte it reads and
// Stop for STOP. Start and Write answer whether the target acknowledged.
//
// Fault injection on any target: StopAcknowledgingAfter (n) acknowledges n
// more bytes (address bytes and written bytes alike) and then none until
// AcknowledgeAgain; a target that does not acknowledge also leaves SDA
// released when read (0xFF).

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

class I2cTarget {
 public:
  explicit I2cTarget(std::string name) : name_(std::move(name)) {}
  virtual ~I2cTarget() = default;
  I2cTarget(const I2cTarget&) = delete;
  I2cTarget& operator=(const I2cTarget&) = delete;

  const std::string& name() const { return name_; }

  void StopAcknowledgingAfter(uint64_t bytes) { acknowledge_budget_ = bytes; }

  // A new boot on a new machine (whose clock starts again at 0): a target
  // that outlives the machine drops what belonged to the last one's bus (a
  // transfer cut short, a write cycle in progress) and keeps its contents.
  virtual void PowerCycle() {}
  void AcknowledgeAgain() { acknowledge_budget_.reset(); }
  bool acknowledging() const { return !acknowledge_budget_ || *acknowledge_budget_ > 0; }

  // The bus side, called by the controller with the time of the event.
  bool Start(bool read, uint64_t now_ns);
  bool Write(uint8_t byte, uint64_t now_ns);
  uint8_t Read(uint64_t now_ns);
  void Stop(uint64_t now_ns);

 protected:
  // What the device itself does; OnStart and OnWrite return its
  // acknowledge.
  virtual bool OnStart(bool read, uint64_t now_ns) = 0;
  virtual bool OnWrite(uint8_t byte, uint64_t now_ns) = 0;
  virtual uint8_t OnRead(uint64_t now_ns) = 0;
  virtual void OnStop(uint64_t now_ns) = 0;

 private:
  bool TakeAcknowledge();

  std::string name_;
  std::optional<uint64_t> acknowledge_budget_;
};

// A serial EEPROM of `size` bytes with one or two offset bytes (high byte
// first) and pages of `page_size` bytes.
//
// A write sets the address pointer from the offset bytes and then stores
// the data bytes in the page of the pointer: past the page's end they wrap
// to its start, as the chips do. The bytes are committed at STOP; a
// repeated START before it discards them. A read returns bytes from the
// pointer on and rolls over at the end of the memory. Offset bits beyond
// the size are ignored.
//
// With a write cycle set, the EEPROM does not acknowledge its address for
// that long after a committed write.
class I2cEeprom : public I2cTarget {
 public:
  static constexpr size_t kDefaultPageSize = 64;

  I2cEeprom(std::string name, size_t size, unsigned offset_bytes,
            size_t page_size = kDefaultPageSize);

  size_t size() const { return memory_.size(); }
  unsigned offset_bytes() const { return offset_bytes_; }
  size_t page_size() const { return page_size_; }

  // Host-side access, outside any bus transfer.
  const std::vector<uint8_t>& contents() const { return memory_; }
  std::vector<uint8_t> Peek(size_t offset, size_t length) const;
  void Load(size_t offset, const std::vector<uint8_t>& bytes);
  void Fill(uint8_t value);

  void SetWriteCycle(uint64_t ns) { write_cycle_ns_ = ns; }
  void PowerCycle() override;
  size_t pointer() const { return pointer_; }
  uint64_t committed_writes() const { return committed_writes_; }

 protected:
  bool OnStart(bool read, uint64_t now_ns) override;
  bool OnWrite(uint8_t byte, uint64_t now_ns) override;
  uint8_t OnRead(uint64_t now_ns) override;
  void OnStop(uint64_t now_ns) override;

 private:
  std::vector<uint8_t> memory_;
  unsigned offset_bytes_;
  size_t page_size_;
  uint64_t write_cycle_ns_ = 0;
  uint64_t busy_until_ns_ = 0;
  size_t pointer_ = 0;
  unsigned offset_seen_ = 0;  // offset bytes received in this write
  size_t offset_ = 0;
  std::vector<std::pair<size_t, uint8_t>> pending_;  // address, byte
  uint64_t committed_writes_ = 0;
};

// A real-time clock: a small file of byte registers behind a one-byte
// register pointer that advances with each byte (wrapping at the end).
// Registers 0..6 hold seconds, minutes, hours, weekday, date, month and
// year in BCD.
class I2cRtc : public I2cTarget {
 public:
  static constexpr size_t kDefaultRegisters = 0x13;

  struct Time {
    unsigned year = 2000;  // 2000..2099
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned weekday = 1;  // 1..7
  };

  explicit I2cRtc(std::string name, size_t registers = kDefaultRegisters);

  uint8_t reg(size_t index) const { return registers_.at(index); }
  void set_reg(size_t index, uint8_t value) { registers_.at(index) = value; }
  const std::vector<uint8_t>& registers() const { return registers_; }
  // Registers 0..6 from a time.
  void SetTime(const Time& time);

 protected:
  bool OnStart(bool read, uint64_t now_ns) override;
  bool OnWrite(uint8_t byte, uint64_t now_ns) override;
  uint8_t OnRead(uint64_t now_ns) override;
  void OnStop(uint64_t) override {}

 private:
  std::vector<uint8_t> registers_;
  size_t pointer_ = 0;
  bool pointer_pending_ = false;  // the next written byte is the pointer
};

}  // namespace host
