// tabulon_synth: writes a synthetic dataset directory laid out the way the recorder's
// download leaves it, so that Tabulon has realistic input for the quick start, the
// end-to-end tests and the benchmarks.
//
//   DIR/info.json                      dataset information (decoder version, start)
//   DIR/record_N/info.json             recording information (its own start)
//   DIR/record_N/<channel>.wav         one file per sampled channel: 44-byte WAVE header,
//                                      then little-endian 16-bit samples
//   DIR/record_N/<channel>.hxd         one file per event channel: 16-byte records
//                                      (u64 time in ticks, u64 raw value), little-endian
//   DIR/record_N/<channel>.csv         with --event-tables: some event channels as text
//
// The signals come from one small model of a person per recording (activity and posture
// segments, breaths, heartbeats), so that the channels agree with one another: the QRS
// events sit on the R peaks of the ECG, RR intervals are the distances between them, the
// heart rate channel follows the beats, the breathing events follow the respiration
// waveform, steps follow the walking segments, and so on.
//
// Every generator is a pure function of the seed and is consumed in time order, so each
// output group builds its own copies of the generators it needs and streams its files in
// one pass with constant memory. Random numbers come from std::mt19937_64 (whose output
// is fixed by the standard) through distributions written here, so a seed gives the same
// bytes with every standard library.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::int64_t kTicksPerSecond = 256;
// 1/256 is a power of two, so turning ticks into seconds is exact for tick counts below 2^53.
constexpr double kTickSeconds = 1.0 / 256.0;

// ---------------------------------------------------------------------------------------
// Errors and totals

[[noreturn]] void fail(const std::string& message) {
  // Standard output is flushed first so that text already printed comes before the error.
  // std::exit does not unwind the stack, so destructors of open local files do not run and cannot
  // report a second failure.
  std::fflush(stdout);
  std::fprintf(stderr, "tabulon_synth: %s\n", message.c_str());
  std::exit(1);
}

// OutputFile counts a file when it opens it and bytes when it flushes them, so the byte total is
// complete only once the files are closed.
struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

Totals g_totals;

// ---------------------------------------------------------------------------------------
// Random numbers

std::uint64_t splitmix64(std::uint64_t x) {
  // Every step can be undone, so two different inputs never give the same output, while
  // neighbouring seeds such as 1 and 2 end up far apart.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30U)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27U)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31U);
}

// Seed of an independent stream, derived from a parent seed and a stream number.
std::uint64_t derive(std::uint64_t parent, std::uint64_t stream) {
  // The multiplier is odd, so different stream numbers stay different after the product. With the
  // one-to-one mixing, two streams of the same parent cannot get the same seed.
  return splitmix64(splitmix64(parent) ^ (stream * 0xD1B54A32D192ED03ULL));
}

// Stream numbers: each generator draws from its own stream, so adding draws to one
// generator never changes what another produces.
enum Stream : std::uint64_t {
  // The numbers follow on from 1 by position and feed derive, so a new entry belongs at the end:
  // inserting one in the middle shifts the later streams and changes the bytes a seed gives.
  // kStreamSubject and kStreamRecording are applied to the dataset seed, the others to a
  // recording's seed.
  kStreamSubject = 1,
  kStreamBehavior,
  kStreamLungs,
  kStreamHeart,
  kStreamSteps,
  kStreamEcgNoise,
  kStreamRespirationNoise,
  kStreamMotionNoise,
  kStreamPpgNoise,
  kStreamOneHertz,
  kStreamSleep,
  kStreamRecording,
  kStreamBeatQuality,
};

// The order of calls is part of the output: swapping two draws, or adding one ahead of others,
// changes the values drawn after it from the same object.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(engine_() >> 11U) * 0x1.0p-53; }

  double uniform(double low, double high) { return low + (high - low) * uniform(); }

  // Takes one draw whatever the probability is.
  bool chance(double probability) { return uniform() < probability; }

  // Uniform integer in [0, count).
  int below(int count) {
    // With count 4, a draw of 0.74 gives 2.96 and so 2. The min below guards against a product
    // that rounds up to count.
    const auto value = static_cast<int>(uniform() * static_cast<double>(count));
    return std::min(value, count - 1);
  }

  // Standard normal (Box-Muller, both values used).
  double normal() {
    // Two uniform draws yield two normals, and the second is kept for the next call. Every other
    // call therefore leaves the engine untouched.
    if (has_spare_) {
      has_spare_ = false;
      return spare_;
    }
    double u1 = uniform();
    // The logarithm of 0 is minus infinity, so a zero draw is replaced by another.
    while (u1 <= 0.0) {
      u1 = uniform();
    }
    const double u2 = uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    spare_ = radius * std::sin(kTwoPi * u2);
    has_spare_ = true;
    return radius * std::cos(kTwoPi * u2);
  }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0.0;
  bool has_spare_ = false;
};

// ---------------------------------------------------------------------------------------
// Channel catalogs: the file names and the raw sample coding of the recorder's channels.

struct SampledRow {
  const char* name;          // input base name: the file is name + ".wav"
  std::int64_t period_ticks;  // sample period in ticks (1/256 s)
  // For example, temperature_celcius at raw 9344 is 9344 * 0.00390625 + 0 = 36.5.
  double scale;              // physical = raw * scale + offset
  double offset;
  // Sets the clamping range in WavFile::put. The WAVE header is the same for both kinds, so the
  // sign cannot be read from the file.
  bool is_signed;  // raw samples are two's complement 16-bit integers
};

// This is 76800 ticks. A shorter recording gets five-minute files with a header and no samples.
constexpr std::int64_t kFiveMinutes = 300 * kTicksPerSecond;

constexpr std::array<SampledRow, 35> kSampled{{
    {"ECG_I", 1, 0.0064, -8.704, true},
    {"ECG_II", 1, 0.0064, -8.704, true},
    {"ECG_III", 1, 0.0064, 0.0, true},
    {"respiration_thoracic", 2, 1.0, 0.0, false},
    {"respiration_abdominal", 2, 1.0, 0.0, false},
    {"acceleration_X", 4, 0.00390625, 0.0, true},
    {"acceleration_Y", 4, 0.00390625, 0.0, true},
    {"acceleration_Z", 4, 0.00390625, 0.0, true},
    {"ppgdo", 4, 1.0, 0.0, false},
    {"ppgDisc", 4, 1.0, 0.0, false},
    {"ppgOOT", 4, 1.0, 0.0, false},
    {"heart_rate", 256, 1.0, 0.0, false},
    {"heart_rate_quality", 256, 1.0, 0.0, false},
    {"breathing_rate", 256, 1.0, 0.0, false},
    {"breathing_rate_quality", 256, 1.0, 0.0, false},
    {"minute_ventilation", 256, 13.28, 0.0, false},
    {"tidal_volume", 256, 13.28, 0.0, false},
    {"minute_ventilation_cl", 256, 10.0, 0.0, false},
    {"tidal_volume_ml", 256, 1.0, 0.0, false},
    {"activity", 256, 0.00390625, 0.0, true},
    {"cadence", 256, 1.0, 0.0, false},
    {"temperature_celcius", 256, 0.00390625, 0.0, true},
    {"systolic_pressure", 256, 1.0, 0.0, false},
    {"SPO2", 256, 1.0, 0.0, false},
    {"SPO2_quality", 256, 1.0, 0.0, false},
    {"BATT_ST_CHANNEL_CHAR", 256, 1.0, 0.0, false},
    {"TEMP_ST_CHANNEL_CHAR", 256, 1.0, 0.0, false},
    {"HRV_HF", kFiveMinutes, 0.1, 0.0, false},
    {"HRV_LF_normalized", kFiveMinutes, 0.01, 0.0, false},
    {"HRV_LF", kFiveMinutes, 0.1, 0.0, false},
    {"NN_over_RR", kFiveMinutes, 0.01, 0.0, false},
    {"ANN", kFiveMinutes, 0.000244140625, 0.0, false},
    {"SDNN", kFiveMinutes, 0.000244140625, 0.0, false},
    {"HRV_triangular", kFiveMinutes, 0.01, 0.0, false},
    {"PPG", 4, 1.0, 0.0, false},
}};

// Sampled rows by name.
constexpr std::size_t kEcgI = 0;
constexpr std::size_t kEcgII = 1;
constexpr std::size_t kEcgIII = 2;
constexpr std::size_t kRespThoracic = 3;
constexpr std::size_t kRespAbdominal = 4;
constexpr std::size_t kAccelX = 5;
constexpr std::size_t kAccelY = 6;
constexpr std::size_t kAccelZ = 7;
constexpr std::size_t kPpgDo = 8;
constexpr std::size_t kPpgDisc = 9;
constexpr std::size_t kPpgOot = 10;
constexpr std::size_t kHeartRate = 11;
constexpr std::size_t kHeartRateQuality = 12;
constexpr std::size_t kBreathingRate = 13;
constexpr std::size_t kBreathingRateQuality = 14;
constexpr std::size_t kMinuteVentilation = 15;
constexpr std::size_t kTidalVolume = 16;
constexpr std::size_t kMinuteVentilationCl = 17;
constexpr std::size_t kTidalVolumeMl = 18;
constexpr std::size_t kActivity = 19;
constexpr std::size_t kCadence = 20;
constexpr std::size_t kTemperature = 21;
constexpr std::size_t kSystolic = 22;
constexpr std::size_t kSpo2 = 23;
constexpr std::size_t kSpo2Quality = 24;
constexpr std::size_t kBatteryStatus = 25;
constexpr std::size_t kTemperatureStatus = 26;
constexpr std::size_t kHrvHf = 27;
constexpr std::size_t kHrvLfNormalized = 28;
constexpr std::size_t kHrvLf = 29;
constexpr std::size_t kNnOverRr = 30;
constexpr std::size_t kAnn = 31;
constexpr std::size_t kSdnn = 32;
constexpr std::size_t kHrvTriangular = 33;
// Last in the table although its period is that of the ppg rows further up, which leaves rows 11
// to 26 as the one-hertz block and 27 to 33 as the five-minute block.
constexpr std::size_t kPpg = 34;

// Unit and datatype appear only in the heading line of a text table; a binary stream carries
// neither.
struct EventRow {
  const char* name;  // the stream is name + ".hxd", the table name + ".csv"
  const char* unit;
  int datatype;
};

// Indexed by the constants that follow, so the order here and the numbers there go together.
constexpr std::array<EventRow, 12> kEvents{{
    {"QRS", "na", 17},
    {"RR_interval", "s", 18},
    {"inspiration", "na", 34},
    {"expiration", "", 35},
    {"step", "step", 52},
    {"PTT", "s", 97},
    {"device_position", "na", 269},
    {"sleep_position", "na", 270},
    {"sleep_phase", "ma", 280},
    {"NN_interval", "s", 318},
    {"RR_interval_realigned", "s", 319},
    {"RR_interval_quality", "na", 1004},
}};

constexpr std::size_t kQrs = 0;
constexpr std::size_t kRrInterval = 1;
constexpr std::size_t kInspiration = 2;
constexpr std::size_t kExpiration = 3;
constexpr std::size_t kStep = 4;
constexpr std::size_t kPtt = 5;
constexpr std::size_t kDevicePosition = 6;
constexpr std::size_t kSleepPosition = 7;
constexpr std::size_t kSleepPhase = 8;
constexpr std::size_t kNnInterval = 9;
constexpr std::size_t kRrRealigned = 10;
constexpr std::size_t kRrQuality = 11;

// ---------------------------------------------------------------------------------------
// Output files

// A binary output file with its own large buffer; any failure ends the program.
class OutputFile {
 public:
  explicit OutputFile(fs::path path) : path_(std::move(path)), buffer_(kBufferSize) {
    file_ = std::fopen(path_.string().c_str(), "wb");
    if (file_ == nullptr) {
      fail("cannot create " + path_.string() + ": " + std::strerror(errno));
    }
    // buffer_ already collects the data in blocks of 256 KiB, so buffering in stdio would only add
    // a copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    ++g_totals.files;
  }

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  ~OutputFile() { close(); }

  void write(const unsigned char* data, std::size_t size) {
    // The buffer is flushed only when it is full and more data waits, and a write may be split:
    // with 10 bytes free and 16 to store, 10 go in, the buffer is flushed, and 6 follow.
    while (size > 0) {
      if (used_ == buffer_.size()) {
        flush();
      }
      const std::size_t chunk = std::min(size, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, data, chunk);
      used_ += chunk;
      data += chunk;
      size -= chunk;
    }
  }

  void write_text(std::string_view text) {
    // Byte-for-byte copy of the characters.
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      write(&byte, 1);
    }
  }

  // May be called more than once: the first call clears file_, so the destructor finds nothing
  // left to do after an explicit close.
  void close() {
    if (file_ == nullptr) {
      return;
    }
    // The rest of the buffer goes out while file_ is still set. The result of fclose is checked as
    // well, because some write errors show up only on closing.
    flush();
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) {
      fail("write failed: " + path_.string() + ": " + std::strerror(errno));
    }
  }

  const fs::path& path() const { return path_; }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 18U;

  void flush() {
    if (used_ == 0) {
      return;
    }
    // A short fwrite need not set errno. Clearing it first means that a 0 afterwards gives the
    // text "short write" and not an unrelated older error.
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
      const int error = errno;
      fail("write failed: " + path_.string() + ": " +
           (error != 0 ? std::strerror(error) : "short write"));
    }
    g_totals.bytes += used_;
    used_ = 0;
  }

  fs::path path_;
  std::FILE* file_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::size_t used_ = 0;
};

// Bytes are picked out by shifts, so the result is little-endian on every host.
void put_le16(unsigned char* out, std::uint16_t value) {
  out[0] = static_cast<unsigned char>(value & 0xFFU);
  out[1] = static_cast<unsigned char>(value >> 8U);
}

void put_le32(unsigned char* out, std::uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) {
    out[i] = static_cast<unsigned char>((value >> (8U * i)) & 0xFFU);
  }
}

void put_le64(unsigned char* out, std::uint64_t value) {
  for (unsigned i = 0; i < 8; ++i) {
    out[i] = static_cast<unsigned char>((value >> (8U * i)) & 0xFFU);
  }
}

// A sampled channel file: canonical 44-byte PCM header (mono, 16-bit), then the samples.
class WavFile {
 public:
  // Whole division fixes the sample count: a 60 s recording has 15360 ticks, which gives 7680
  // samples at period 2 and none at period 76800. Members are initialised in declaration order, so
  // expected_ and file_ are ready when the header is written.
  WavFile(const fs::path& dir, std::size_t row, std::int64_t total_ticks)
      : row_(kSampled[row]),
        expected_(total_ticks / kSampled[row].period_ticks),
        file_(dir / (std::string(kSampled[row].name) + ".wav")) {
    write_header();
  }

  // Number of samples this file holds.
  std::int64_t count() const { return expected_; }

  // Time of sample i in seconds from the recording start (before the first-sample time
  // that the converter adds).
  double time_of(std::int64_t i) const {
    return static_cast<double>(i * row_.period_ticks) * kTickSeconds;
  }

  // Appends one sample given in physical units: raw = (physical - offset) / scale,
  // rounded and clamped to the row's 16-bit range.
  void put(double physical) {
    // For example, -1 G at scale 0.00390625 gives raw -256, which the mask below turns into
    // 0xFF00, its two's complement form.
    const double raw = std::round((physical - row_.offset) / row_.scale);
    const double low = row_.is_signed ? -32768.0 : 0.0;
    const double high = row_.is_signed ? 32767.0 : 65535.0;
    // NaN becomes 0 before the cast, because converting it to an integer is undefined. Values past
    // the range stick to the nearest limit, so an unsigned channel with offset 0 holds 0 for
    // anything negative.
    const double clamped = std::isnan(raw) ? 0.0 : std::clamp(raw, low, high);
    const auto value = static_cast<std::int32_t>(clamped);
    unsigned char bytes[2];
    put_le16(bytes, static_cast<std::uint16_t>(value & 0xFFFF));
    file_.write(bytes, 2);
    ++written_;
  }

  // The header was written from expected_, so another number of samples would contradict it. The
  // destructor runs this check too, so a generator has to put count() samples into each of its
  // files before it returns.
  void close() {
    if (written_ != expected_) {
      fail("internal error: " + file_.path().string() + " got " + std::to_string(written_) +
           " samples instead of " + std::to_string(expected_));
    }
    file_.close();
  }

  ~WavFile() { close(); }

  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  WavFile(WavFile&&) = delete;
  WavFile& operator=(WavFile&&) = delete;

 private:
  void write_header() {
    // Computed in 64 bits and capped so that 36 plus the data size still fits the 32-bit RIFF
    // field. Beyond the cap, near 4 GiB, the samples are still written while both size fields stay
    // at the limit.
    const std::uint64_t data_bytes64 = static_cast<std::uint64_t>(expected_) * 2U;
    const std::uint64_t max_data = std::numeric_limits<std::uint32_t>::max() - 36U;
    const auto data_bytes = static_cast<std::uint32_t>(std::min(data_bytes64, max_data));
    // Sample rate: samples per second, at least 1 (the five-minute channels would be 0).
    const std::int64_t rate64 = std::max<std::int64_t>(1, kTicksPerSecond / row_.period_ticks);
    // A period of 4 ticks gives 64, and so a byte rate of 128. The five-minute rows say 1 here, so
    // their real spacing cannot be read from the header.
    const auto rate = static_cast<std::uint32_t>(rate64);

    unsigned char header[44];
    std::memcpy(header + 0, "RIFF", 4);
    put_le32(header + 4, 36U + data_bytes);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put_le32(header + 16, 16U);         // fmt chunk size
    put_le16(header + 20, 1U);          // PCM
    put_le16(header + 22, 1U);          // mono
    put_le32(header + 24, rate);        // sample rate
    put_le32(header + 28, rate * 2U);   // byte rate
    put_le16(header + 32, 2U);          // block align
    put_le16(header + 34, 16U);         // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_le32(header + 40, data_bytes);
    file_.write(header, sizeof header);
  }

  const SampledRow& row_;
  std::int64_t expected_;
  std::int64_t written_ = 0;
  OutputFile file_;
};

// An event channel file: a binary stream of 16-byte records, or a text event table.
// Events outside [0, limit) ticks are dropped; a disabled sink writes nothing.
class EventSink {
 public:
  // With none, file_ stays empty and no file is created.
  enum class Form { none, stream, table };

  EventSink(const fs::path& dir, std::size_t row, Form form, std::int64_t limit_ticks)
      : form_(form), limit_(limit_ticks) {
    const EventRow& event = kEvents[row];
    if (form_ == Form::stream) {
      file_.emplace(dir / (std::string(event.name) + ".hxd"));
    } else if (form_ == Form::table) {
      file_.emplace(dir / (std::string(event.name) + ".csv"));
      char header[160];
      // For device_position the line reads: time [s],device_position [na] (/api/datatype/269/),
      // with the comma at the end.
      std::snprintf(header, sizeof header, "time [s],%s [%s] (/api/datatype/%d/),\n", event.name,
                    event.unit, event.datatype);
      file_->write_text(header);
    }
  }

  void add(std::int64_t tick, std::uint64_t value) {
    // Events outside the range leave before the order check, so one before tick 0 never becomes
    // the last one seen. Equal ticks may follow each other; a step back ends the program.
    if (form_ == Form::none || tick < 0 || tick >= limit_) {
      return;
    }
    if (tick < last_) {
      fail("internal error: events out of order in " + file_->path().string());
    }
    last_ = tick;
    if (form_ == Form::stream) {
      unsigned char record[16];
      put_le64(record, static_cast<std::uint64_t>(tick));
      put_le64(record + 8, value);
      file_->write(record, sizeof record);
    } else {
      char line[64];
      // Eight decimals hold any tick exactly, since 1/256 is 0.00390625: tick 384 with value 3
      // becomes 1.50000000,3.
      std::snprintf(line, sizeof line, "%.8f,%llu\n", static_cast<double>(tick) * kTickSeconds,
                    static_cast<unsigned long long>(value));
      file_->write_text(line);
    }
  }

 private:
  Form form_;
  std::int64_t limit_;
  std::int64_t last_ = 0;
  std::optional<OutputFile> file_;
};

// ---------------------------------------------------------------------------------------
// The model

std::int64_t to_ticks(double seconds) { return std::llround(seconds * 256.0); }

// Traits of the person wearing the recorder, the same for all recordings of a dataset.
struct Subject {
  double heart_rate;      // resting heart rate, bpm
  double breathing_rate;  // resting breathing rate, breaths per minute
  double tidal_volume;    // resting tidal volume, ml
  double temperature;     // skin temperature, Celsius
  double spo2;            // oxygen saturation, percent
  double systolic;        // resting systolic pressure, mmHg
  double ecg_gain;        // R amplitude factor of the electrocardiogram
  double hr_phase;        // phase of the slow heart rate oscillation
};

Subject make_subject(std::uint64_t seed) {
  // The draws come in this order from a stream of their own, so a trait drawn after the last one
  // leaves the present values unchanged.
  Rng rng(derive(seed, kStreamSubject));
  Subject s{};
  s.heart_rate = rng.uniform(63.0, 74.0);
  s.breathing_rate = rng.uniform(12.0, 16.0);
  s.tidal_volume = rng.uniform(450.0, 600.0);
  s.temperature = rng.uniform(36.3, 36.8);
  s.spo2 = rng.uniform(96.5, 98.5);
  s.systolic = rng.uniform(110.0, 125.0);
  s.ecg_gain = rng.uniform(0.8, 1.3);
  s.hr_phase = rng.uniform(0.0, kTwoPi);
  return s;
}

// These numbers are also the values of the device_position and sleep_position events. The lying
// postures must stay the run 1 to 4, because Behavior::make picks one by counting up from kSupine.
constexpr int kUpright = 0;
constexpr int kSupine = 1;
constexpr int kProne = 2;
constexpr int kLeftSide = 3;
constexpr int kRightSide = 4;

// One stretch of constant activity and posture.
struct Segment {
  // Zero or negative for the first segment, which the recording joins part of the way through.
  double start = 0.0;  // seconds from the recording start
  double end = 0.0;
  bool walking = false;
  int posture = kUpright;
  double cadence = 0.0;  // steps per minute while walking
  double tilt_y = 0.0;   // how the device sits on the body in this stretch
  double tilt_z = 0.0;
};

bool is_lying(int posture) { return posture != kUpright; }

// Activity and posture over time: a chain of segments (walking, sitting or standing,
// lying on one side or another), produced as time advances.
class Behavior {
 public:
  // Objects built from the same recording seed produce the same chain of segments. This is how
  // separate generators agree without sharing an object.
  explicit Behavior(std::uint64_t recording_seed) : rng_(derive(recording_seed, kStreamBehavior)) {
    const double u = rng_.uniform();
    const Kind kind = u < 0.5 ? Kind::upright : (u < 0.75 ? Kind::walking : Kind::lying);
    current_ = make(kind, 0.0, kUpright);
    // Moves the first segment back by up to 70 % of its length: a 100 s walk with a draw of 0.4
    // runs from -40 s to 60 s.
    const double back = rng_.uniform(0.0, 0.7) * (current_.end - current_.start);
    current_.start -= back;
    current_.end -= back;
    // With no earlier segment, previous_ equals current_; write_motion compares their starts to
    // detect this.
    previous_ = current_;
  }

  // The segment at time t; t must not decrease from one call to the next.
  const Segment& at(double t) {
    // The end time belongs to the next segment. The loop builds as many segments as it takes to
    // reach t, and nothing can be rewound. The returned reference points at current_, so a later
    // call may change what it shows.
    while (t >= current_.end) {
      previous_ = current_;
      current_ = follow(previous_);
    }
    return current_;
  }

  const Segment& previous() const { return previous_; }

 private:
  enum class Kind { upright, walking, lying };

  // current_posture matters only for lying. The number of draws depends on the kind, so a change
  // to one kind shifts the rest of the chain.
  Segment make(Kind kind, double start, int current_posture) {
    Segment s;
    s.start = start;
    double duration = 0.0;
    switch (kind) {
      case Kind::walking:
        s.walking = true;
        s.posture = kUpright;
        s.cadence = rng_.uniform(96.0, 124.0);
        duration = rng_.uniform(20.0, 150.0);
        break;
      case Kind::upright:
        s.posture = kUpright;
        duration = rng_.uniform(30.0, 400.0);
        break;
      case Kind::lying: {
        // If the draw hits the present posture, it moves on by 1 to 3 places around the circle of
        // four, which cannot lead back to the same one: from 2 it becomes 3, 4 or 1.
        int posture = kSupine + rng_.below(4);
        if (posture == current_posture) {
          posture = kSupine + (posture - kSupine + 1 + rng_.below(3)) % 4;
        }
        s.posture = posture;
        duration = rng_.uniform(60.0, 600.0);
        break;
      }
    }
    s.tilt_y = rng_.uniform(-0.08, 0.08);
    s.tilt_z = rng_.uniform(-0.08, 0.08);
    s.end = start + duration;
    return s;
  }

  // A walk is followed by an upright stretch, so nobody lies down straight from walking. Upright
  // leads to walking half of the time and to lying or another upright stretch a quarter each.
  // Lying leads to a different lying posture or to getting up with equal chance.
  Segment follow(const Segment& last) {
    const double u = rng_.uniform();
    Kind kind = Kind::upright;
    if (last.walking) {
      kind = Kind::upright;
    } else if (last.posture == kUpright) {
      kind = u < 0.5 ? Kind::walking : (u < 0.75 ? Kind::lying : Kind::upright);
    } else {
      kind = u < 0.5 ? Kind::lying : Kind::upright;
    }
    return make(kind, last.end, last.posture);
  }

  Rng rng_;
  Segment current_;
  Segment previous_;
};

// One breath: inhalation from start to exhale, exhalation from exhale to end.
struct Breath {
  // start < exhale < end holds for the breaths Lungs makes, which keeps the divisions in volume
  // and phase away from zero.
  double start = 0.0;
  double exhale = 0.0;
  double end = 0.0;
  double volume = 0.0;  // tidal volume, ml
};

// Breathing over time, faster and deeper while walking.
class Lungs {
 public:
  // behavior_ is a private copy from the same seed: it sees the same segments as the caller's, yet
  // moves forward on its own, from breath start to breath start.
  Lungs(const Subject& subject, std::uint64_t recording_seed)
      : subject_(subject),
        behavior_(recording_seed),
        rng_(derive(recording_seed, kStreamLungs)),
        rate_(subject.breathing_rate) {
    // Begins at the settled rate of the first segment, so a recording that opens in a walk has
    // fast breathing at once. make reads rate_, so this has to come first.
    rate_ = target(behavior_.at(0.0));
    current_ = make(0.0);
    // Moves the first breath back by up to its whole length, so the recording opens at an
    // arbitrary point in it. The three times move together to keep its proportions.
    const double back = rng_.uniform(0.0, current_.end - current_.start);
    current_.start -= back;
    current_.exhale -= back;
    current_.end -= back;
    previous_ = current_;
  }

  // The breath in progress at time t; t must not decrease from one call to the next.
  const Breath& at(double t) {
    while (t >= current_.end) {
      previous_ = current_;
      current_ = make(previous_.end);
    }
    return current_;
  }

  // The last finished breath, or a copy of the first one until a second has begun.
  const Breath& previous() const { return previous_; }

  // Lung volume above the resting level at time t, in ml (calls at(t)).
  double volume(double t) {
    const Breath& b = at(t);
    // Half a cosine up, then half a cosine down: 0 at the start, the full volume at exhale and 0
    // at the end. A 500 ml breath stands at 250 ml halfway through inhaling. The curve is level at
    // the joins, so the signal has no corners there.
    if (t < b.exhale) {
      const double f = std::clamp((t - b.start) / (b.exhale - b.start), 0.0, 1.0);
      return b.volume * 0.5 * (1.0 - std::cos(std::numbers::pi * f));
    }
    const double f = std::clamp((t - b.exhale) / (b.end - b.exhale), 0.0, 1.0);
    return b.volume * 0.5 * (1.0 + std::cos(std::numbers::pi * f));
  }

  // Position of t within the breath in progress, 0 to 1 (calls at(t)).
  double phase(double t) {
    const Breath& b = at(t);
    // The clamp matters to Heart, whose first time can lie before the first breath and then gives
    // 0.
    return std::clamp((t - b.start) / (b.end - b.start), 0.0, 1.0);
  }

 private:
  // Breathing rate (per minute) that the body settles to in a segment.
  double target(const Segment& segment) const {
    // A walk at cadence 120 adds 8 + 0.05 * 20 = 9 breaths per minute to the resting rate.
    double rate = subject_.breathing_rate;
    if (segment.walking) {
      rate += 8.0 + 0.05 * (segment.cadence - 100.0);
    } else if (is_lying(segment.posture)) {
      rate -= 1.5;
    }
    return rate;
  }

  Breath make(double start) {
    const Segment& segment = behavior_.at(start);
    // Each breath closes a quarter of the gap to the target, so changes are gradual: from 14
    // towards 23, the next rate is 16.25 and the one after 17.94.
    rate_ += (target(segment) - rate_) * 0.25;
    // The 5 % scatter applies to this breath alone and is not fed back into rate_. The limits keep
    // the period between 1.33 s and 12 s whatever the normal draw is.
    const double rate = std::clamp(rate_ * (1.0 + 0.05 * rng_.normal()), 5.0, 45.0);
    const double period = 60.0 / rate;
    Breath b;
    b.start = start;
    b.exhale = start + period * rng_.uniform(0.38, 0.45);
    b.end = start + period;
    const double depth = segment.walking ? 1.6 : 1.0;
    b.volume = std::clamp(subject_.tidal_volume * depth * (1.0 + 0.1 * rng_.normal()), 150.0, 2500.0);
    return b;
  }

  Subject subject_;
  Behavior behavior_;
  Rng rng_;
  double rate_;
  Breath current_;
  Breath previous_;
};

// One heartbeat (its R peak).
struct Beat {
  std::int64_t tick = 0;  // time of the R peak, ticks from the recording start
  // tick - rr is the tick of the beat before. write_beat_events and write_hrv use this to find an
  // interval that began before the recording.
  std::int64_t rr = 0;    // ticks since the previous beat
  bool premature = false;     // an ectopic beat
  bool compensatory = false;  // the beat after an ectopic one
  bool walking = false;
  double ptt = 0.0;  // pulse transit time to the finger, seconds
};

// Heartbeats over time: the rate follows activity and posture with some lag, with
// respiratory sinus arrhythmia, a slow (0.1 Hz) oscillation, noise and rare ectopic beats.
class Heart {
 public:
  Heart(const Subject& subject, std::uint64_t recording_seed)
      : subject_(subject),
        behavior_(recording_seed),
        lungs_(subject, recording_seed),
        rng_(derive(recording_seed, kStreamHeart)),
        rate_(subject.heart_rate),
        lf_phase_(rng_.uniform(0.0, kTwoPi)) {
    // Places an unreported beat 0.1 to 0.9 s before the recording, from which next() counts on.
    // rate_ is then set straight to its target, so there is no ramp at the start.
    last_tick_ = -to_ticks(rng_.uniform(0.1, 0.9));
    const Segment& segment = behavior_.at(static_cast<double>(last_tick_) * kTickSeconds);
    rate_ = target(segment, 0.0);
  }

  // Adds one interval to the last beat. Activity and breathing are read at the time of that last
  // beat, so a new segment takes effect from the first beat inside it.
  Beat next() {
    const double t = static_cast<double>(last_tick_) * kTickSeconds;
    const Segment& segment = behavior_.at(t);
    // The share is the length of one beat over 15 s, which gives a lag of about 15 s at any rate.
    // At 60 bpm a beat lasts 1 s and closes 1/15 of the gap. The min prevents overshoot.
    rate_ += (target(segment, t) - rate_) * std::min(1.0, (60.0 / rate_) / 15.0);
    const double rsa = (segment.walking ? 0.012 : 0.04) * std::sin(kTwoPi * lungs_.phase(t));
    const double lf = 0.015 * std::sin(kTwoPi * 0.1 * t + lf_phase_);
    // The terms are fractions of the interval: at 60 bpm, rsa of 0.04 and lf of 0.015 stretch 1 s
    // to 1.055 s before noise.
    double rr = 60.0 / rate_ * (1.0 + rsa + lf + 0.008 * rng_.normal());

    Beat beat;
    // An early beat cuts its interval to 0.68 and the next is stretched to 1.32, so at a steady
    // rate the two last as long as two normal ones. No ectopic beat is drawn while the pause is
    // pending, so two never come in a row.
    if (pending_compensation_) {
      rr *= 1.32;
      beat.compensatory = true;
      pending_compensation_ = false;
    } else if (rng_.chance(0.004)) {
      rr *= 0.68;
      beat.premature = true;
      pending_compensation_ = true;
    }
    // At least 64 ticks, a quarter of a second, so time always moves on. Beat times are sums of
    // these whole numbers, so the intervals match the distances between beats exactly.
    beat.rr = std::max<std::int64_t>(64, to_ticks(rr));
    beat.tick = last_tick_ + beat.rr;
    beat.walking = segment.walking;
    // A faster heart shortens the transit: 0.26 s at 65 bpm and 0.233 s at 95 bpm, before scatter.
    beat.ptt = std::clamp(0.26 - 0.0009 * (rate_ - 65.0) + 0.004 * rng_.normal(), 0.15, 0.4);
    last_tick_ = beat.tick;
    return beat;
  }

 private:
  double target(const Segment& segment, double t) const {
    // The resting rate drifts by 3 bpm either way over 700 s. A walk at cadence 120 adds 24 + 0.15
    // * 20 = 27 bpm.
    double bpm = subject_.heart_rate + 3.0 * std::sin(kTwoPi * t / 700.0 + subject_.hr_phase);
    if (segment.walking) {
      bpm += 24.0 + 0.15 * (segment.cadence - 100.0);
    } else if (is_lying(segment.posture)) {
      bpm -= 4.0;
    }
    return bpm;
  }

  Subject subject_;
  Behavior behavior_;
  Lungs lungs_;
  Rng rng_;
  double rate_;
  double lf_phase_;
  std::int64_t last_tick_ = 0;
  bool pending_compensation_ = false;
};

// Footsteps during the walking segments.
class Steps {
 public:
  explicit Steps(std::uint64_t recording_seed)
      : behavior_(recording_seed), rng_(derive(recording_seed, kStreamSteps)) {
    // The lowest double precedes any segment, so the search begins with the first one. If that is
    // a walk, the step lands 0.35 s after its start, possibly before the recording; EventSink
    // drops such steps.
    next_ = first_step_from(-std::numeric_limits<double>::max());
  }

  double last() const { return last_; }
  double next() const { return next_; }
  // Left or right foot for the step at last().
  bool left_foot() const { return (count_ % 2U) == 0U; }

  // Takes the pending step and works out the one after it. Within a walk it follows one step
  // period later, about 0.5 s at cadence 120, with 3 % scatter. If it would fall past the end of
  // the walk, the search moves on to the next walk.
  void advance() {
    last_ = next_;
    ++count_;
    const Segment& segment = behavior_.at(last_);
    if (segment.walking) {
      const double t = last_ + 60.0 / segment.cadence * (1.0 + 0.03 * rng_.normal());
      if (t < segment.end) {
        next_ = t;
        return;
      }
    }
    next_ = first_step_from(segment.end);
  }

 private:
  double first_step_from(double t) {
    // Goes from segment to segment until a walk comes. The chain has no end, so only a walk stops
    // the loop.
    for (;;) {
      const Segment& segment = behavior_.at(t);
      if (segment.walking) {
        return std::max(segment.start + 0.35, t);
      }
      t = segment.end;
    }
  }

  // Must not be shared with the caller, because it runs ahead to the next walk, far past the time
  // the caller has reached.
  Behavior behavior_;
  Rng rng_;
  double last_ = -std::numeric_limits<double>::max();
  double next_ = 0.0;
  std::uint64_t count_ = 0;
};

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Gravity as the device measures it (G) in a segment's posture: X runs along the body
// (up when standing), Y across it, Z out of the chest.
Vec3 gravity(const Segment& s) {
  Vec3 g;
  switch (s.posture) {
    case kSupine: g = {0.15, 0.0, 0.98}; break;
    case kProne: g = {0.15, 0.0, -0.98}; break;
    case kLeftSide: g = {0.1, 0.98, 0.1}; break;
    case kRightSide: g = {0.1, -0.98, 0.1}; break;
    default: g = {0.99, 0.03, 0.1}; break;
  }
  // The tilt changes the length of the vector, so it is divided by its norm to bring it back to 1
  // G.
  g.y += s.tilt_y;
  g.z += s.tilt_z;
  const double norm = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
  return {g.x / norm, g.y / norm, g.z / norm};
}

// ---------------------------------------------------------------------------------------
// One recording

struct Recording {
  fs::path dir;
  int index = 0;               // 1-based
  std::uint64_t seed = 0;      // seed of this recording's model
  std::int64_t start = 0;      // ticks since 1970
  std::int64_t total_ticks = 0;  // length in ticks
  double elapsed_before = 0.0;  // seconds from the dataset start to this recording's start
};

// Holds references, so the recording and the subject have to outlive it.
struct Context {
  const Recording& rec;
  const Subject& subject;
  bool events = true;
  bool event_tables = false;
};

EventSink::Form stream_form(const Context& ctx) {
  return ctx.events ? EventSink::Form::stream : EventSink::Form::none;
}

// Event channels that --event-tables writes as text tables instead of streams.
EventSink::Form position_form(const Context& ctx) {
  // --no-events wins over --event-tables.
  if (!ctx.events) {
    return EventSink::Form::none;
  }
  return ctx.event_tables ? EventSink::Form::table : EventSink::Form::stream;
}

double gauss(double x, double centre, double width) {
  // Beyond five widths the bump counts as 0, which saves the exponential; its value there is below
  // exp(-12.5), about 0.0000037.
  const double d = (x - centre) / width;
  return d * d > 25.0 ? 0.0 : std::exp(-0.5 * d * d);
}

// One PQRST complex of lead II around an R peak at dt = 0 (mV).
double pqrst(double dt, double rr_seconds) {
  // No bump reaches outside this span: P begins at -0.17 - 5 * 0.022 = -0.28 s, and T ends by 0.62
  // s even at the longest RR.
  if (dt < -0.35 || dt > 0.75) {
    return 0.0;
  }
  // T comes later after a long interval: 0.27 s at an RR of 1 s, 0.216 s at 0.64 s. The clamp
  // holds it between about 0.15 and 0.38 s.
  const double t_wave = 0.27 * std::sqrt(std::clamp(rr_seconds, 0.3, 2.0));
  return 0.14 * gauss(dt, -0.17, 0.022)     // P
         - 0.11 * gauss(dt, -0.028, 0.009)  // Q
         + 1.15 * gauss(dt, 0.0, 0.0095)    // R
         - 0.24 * gauss(dt, 0.028, 0.010)   // S
         + 0.30 * gauss(dt, t_wave, 0.048);  // T
}

// ECG_I, ECG_II and ECG_III at 256 Hz (lead III = II - I).
void write_ecg(const Context& ctx) {
  const fs::path& dir = ctx.rec.dir;
  WavFile lead_i(dir, kEcgI, ctx.rec.total_ticks);
  WavFile lead_ii(dir, kEcgII, ctx.rec.total_ticks);
  WavFile lead_iii(dir, kEcgIII, ctx.rec.total_ticks);
  // write_beat_events builds its Heart from the same seed, so its QRS ticks are the R peaks drawn
  // here.
  Heart heart(ctx.subject, ctx.rec.seed);
  Lungs lungs(ctx.subject, ctx.rec.seed);
  Behavior behavior(ctx.rec.seed);
  Rng rng(derive(ctx.rec.seed, kStreamEcgNoise));
  const double wander_phase = rng.uniform(0.0, kTwoPi);

  std::deque<Beat> window;
  Beat upcoming = heart.next();
  for (std::int64_t n = 0; n < lead_ii.count(); ++n) {
    const double t = lead_ii.time_of(n);
    // A beat joins 100 ticks, 0.39 s, before its R peak, because its P wave comes first, and
    // leaves more than 200 ticks, 0.78 s, after it. Both margins exceed the span of pqrst, so no
    // part of a complex is cut off.
    while (upcoming.tick <= n + 100) {
      window.push_back(upcoming);
      upcoming = heart.next();
    }
    while (!window.empty() && window.front().tick < n - 200) {
      window.pop_front();
    }
    double heart_mv = 0.0;
    for (const Beat& b : window) {
      const double dt = static_cast<double>(n - b.tick) * kTickSeconds;
      const double shape = pqrst(dt, static_cast<double>(b.rr) * kTickSeconds);
      heart_mv += b.premature ? 1.3 * shape : shape;
    }
    heart_mv *= ctx.subject.ecg_gain;
    const double breath = lungs.volume(t) / ctx.subject.tidal_volume;
    const double wander = 0.08 * std::sin(kTwoPi * 0.03 * t + wander_phase);
    const double muscle = behavior.at(t).walking ? 0.035 : 0.008;
    const double ii = heart_mv + wander + 0.05 * breath;
    const double i = 0.6 * heart_mv + 0.5 * wander - 0.03 * breath;
    lead_i.put(i + muscle * rng.normal());
    lead_ii.put(ii + muscle * rng.normal());
    lead_iii.put(ii - i + muscle * rng.normal());
  }
}

// Respiration bands at 128 Hz, with the inspiration and expiration events.
void write_respiration(const Context& ctx) {
  const fs::path& dir = ctx.rec.dir;
  WavFile thoracic(dir, kRespThoracic, ctx.rec.total_ticks);
  WavFile abdominal(dir, kRespAbdominal, ctx.rec.total_ticks);
  EventSink inspiration(dir, kInspiration, stream_form(ctx), ctx.rec.total_ticks);
  EventSink expiration(dir, kExpiration, stream_form(ctx), ctx.rec.total_ticks);
  Lungs lungs(ctx.subject, ctx.rec.seed);
  Behavior behavior(ctx.rec.seed);
  Rng rng(derive(ctx.rec.seed, kStreamRespirationNoise));

  // NaN is unequal to every number, so the first breath counts as new.
  double seen_start = std::numeric_limits<double>::quiet_NaN();
  for (std::int64_t n = 0; n < thoracic.count(); ++n) {
    const double t = thoracic.time_of(n);
    const double volume = lungs.volume(t);
    const Breath& b = lungs.at(t);
    if (!(b.start == seen_start)) {
      seen_start = b.start;
      // Both events are added when the breath is first seen, although exhale may still lie ahead.
      // Each kind has its own file, so both stay in time order, and the sink drops those outside
      // the recording.
      inspiration.add(to_ticks(b.start), 1);
      expiration.add(to_ticks(b.exhale), 1);
    }
    const Segment& s = behavior.at(t);
    const bool lying = is_lying(s.posture);
    const double motion = s.walking ? 260.0 * std::sin(kTwoPi * s.cadence / 60.0 * t) : 0.0;
    // Lying moves the effort from chest to belly: the factors 5.5 and 4.0 change places. A 500 ml
    // breath lifts the upright chest signal by 2750 to 33750, within the unsigned range.
    thoracic.put(31000.0 + (lying ? 4.0 : 5.5) * volume + motion + 12.0 * rng.normal());
    abdominal.put(29500.0 + (lying ? 5.5 : 4.0) * volume + 0.6 * motion + 12.0 * rng.normal());
  }
}

// Acceleration at 64 Hz, steps, device and sleep position, sleep phase.
void write_motion(const Context& ctx) {
  const fs::path& dir = ctx.rec.dir;
  const std::int64_t total = ctx.rec.total_ticks;
  WavFile accel_x(dir, kAccelX, total);
  WavFile accel_y(dir, kAccelY, total);
  WavFile accel_z(dir, kAccelZ, total);
  EventSink steps_out(dir, kStep, stream_form(ctx), total);
  EventSink device_position(dir, kDevicePosition, position_form(ctx), total);
  EventSink sleep_position(dir, kSleepPosition, position_form(ctx), total);
  EventSink sleep_phase(dir, kSleepPhase, stream_form(ctx), total);
  Behavior behavior(ctx.rec.seed);
  Lungs lungs(ctx.subject, ctx.rec.seed);
  Steps steps(ctx.rec.seed);
  Rng rng(derive(ctx.rec.seed, kStreamMotionNoise));
  // A stream of its own, so the irregular draws for sleep do not shift the acceleration noise.
  Rng sleep_rng(derive(ctx.rec.seed, kStreamSleep));

  // Sleep phase codes: 0 awake, 1 REM, 2 light, 3 deep; judged every 30 s epoch.
  constexpr std::int64_t kEpoch = 30 * kTicksPerSecond;
  // No phase has the code -1, so the epoch at tick 0 writes an event. The two posture variables
  // below start at -1 for the same reason.
  int phase = -1;
  int sleep_state = 2;
  double lying_since = std::numeric_limits<double>::quiet_NaN();
  double seen_start = std::numeric_limits<double>::quiet_NaN();
  int device_posture = -1;
  int sleeping_posture = -1;

  for (std::int64_t n = 0; n < accel_x.count(); ++n) {
    const std::int64_t tick = n * kSampled[kAccelX].period_ticks;
    const double t = accel_x.time_of(n);
    const Segment& s = behavior.at(t);

    if (!(s.start == seen_start)) {
      // A new segment: posture events when the posture changed.
      const bool first = std::isnan(seen_start);
      seen_start = s.start;
      // The first segment usually began before the recording, so its events go to tick 0. Later
      // ones get the tick of the first sample in the new segment.
      const std::int64_t at = first ? 0 : tick;
      if (is_lying(s.posture)) {
        // Only lying down from upright starts the clock; turning over leaves it running. s.start
        // may be negative here, so a recording can open in the middle of sleep.
        if (first || !is_lying(behavior.previous().posture)) {
          lying_since = s.start;
        }
      } else {
        lying_since = std::numeric_limits<double>::quiet_NaN();
      }
      if (s.posture != device_posture) {
        device_posture = s.posture;
        device_position.add(at, static_cast<std::uint64_t>(s.posture));
      }
      // Getting up writes no sleep position. The last lying posture is remembered, so lying down
      // again the same way writes nothing either.
      if ((first || is_lying(s.posture)) && s.posture != sleeping_posture) {
        sleeping_posture = s.posture;
        sleep_position.add(at, static_cast<std::uint64_t>(s.posture));
      }
    }

    // Sample ticks go up in fours and an epoch of 7680 ticks is a multiple of four, so no epoch is
    // missed.
    if (tick % kEpoch == 0) {
      int now = 0;
      if (!std::isnan(lying_since) && t - lying_since > 180.0) {
        if (sleep_rng.chance(0.12)) {
          // Light sleep turns into deep in 60 % of the changes and into REM otherwise; deep and
          // REM go back to light. REM and deep thus never follow each other directly.
          sleep_state = sleep_state == 2 ? (sleep_rng.chance(0.6) ? 3 : 1) : 2;
        }
        now = sleep_state;
      } else {
        sleep_state = 2;
      }
      if (now != phase) {
        phase = now;
        sleep_phase.add(tick, static_cast<std::uint64_t>(phase));
      }
    }

    // Catches up with the steps due by now. Afterwards last() <= t < next(), which the bounce
    // below relies on.
    while (steps.next() <= t) {
      steps_out.add(to_ticks(steps.next()), 1);
      steps.advance();
    }

    // Gravity, eased from the previous posture over the first two seconds of a segment.
    Vec3 g = gravity(s);
    const double since = t - s.start;
    // The second test fails for the first segment, where previous() is a copy of the segment
    // itself and there is nothing to ease from. One second in, w is 0.5 and the components are
    // halfway.
    if (since < 2.0 && s.start > behavior.previous().start) {
      const Vec3 before = gravity(behavior.previous());
      const double w = std::clamp(since / 2.0, 0.0, 1.0);
      g = {before.x + (g.x - before.x) * w, before.y + (g.y - before.y) * w,
           before.z + (g.z - before.z) * w};
    }
    Vec3 a = g;
    // The gap is huge before the first step and long between walks, so the 1.5 s limit keeps the
    // bounce off there. Within a walk, steps are roughly 0.48 to 0.63 s apart.
    if (s.walking && steps.next() - steps.last() < 1.5) {
      // p runs from 0 at one step to 1 at the next, so X peaks at each step. Y changes sign with
      // the foot and repeats only every second step.
      const double p = (t - steps.last()) / (steps.next() - steps.last());
      a.x += 0.28 * std::cos(kTwoPi * p);
      a.y += 0.10 * std::sin(std::numbers::pi * p) * (steps.left_foot() ? 1.0 : -1.0);
      a.z += 0.08 * std::cos(kTwoPi * p + 0.6);
    }
    a.z += 0.004 * lungs.volume(t) / ctx.subject.tidal_volume;
    const double noise = s.walking ? 0.02 : 0.006;
    accel_x.put(a.x + noise * rng.normal());
    accel_y.put(a.y + noise * rng.normal());
    accel_z.put(a.z + noise * rng.normal());
  }
}

// Pulse wave of one heartbeat at the finger, tau seconds after its arrival.
double pulse_shape(double tau) {
  // The bumps end inside this span: the first begins at 0.13 - 0.225 = -0.095 s and the last ends
  // at 0.55 + 0.6 = 1.15 s.
  if (tau < -0.1 || tau > 1.2) {
    return 0.0;
  }
  return gauss(tau, 0.13, 0.045) + 0.4 * gauss(tau, 0.34, 0.07) + 0.1 * gauss(tau, 0.55, 0.12);
}

// Photoplethysmogram channels at 64 Hz, with the pulse transit time events.
void write_ppg(const Context& ctx) {
  const fs::path& dir = ctx.rec.dir;
  const std::int64_t total = ctx.rec.total_ticks;
  WavFile ppgdo(dir, kPpgDo, total);
  WavFile ppg_disc(dir, kPpgDisc, total);
  WavFile ppg_oot(dir, kPpgOot, total);
  WavFile ppg(dir, kPpg, total);
  EventSink ptt(dir, kPtt, stream_form(ctx), total);
  Heart heart(ctx.subject, ctx.rec.seed);
  Lungs lungs(ctx.subject, ctx.rec.seed);
  Behavior behavior(ctx.rec.seed);
  Rng rng(derive(ctx.rec.seed, kStreamPpgNoise));
  const double drift_phase = rng.uniform(0.0, kTwoPi);

  struct Pulse {
    double arrival;
    double amplitude;
  };
  std::deque<Pulse> pulses;
  Beat upcoming = heart.next();
  for (std::int64_t n = 0; n < ppg.count(); ++n) {
    const double t = ppg.time_of(n);
    for (;;) {
      const double arrival = static_cast<double>(upcoming.tick) * kTickSeconds + upcoming.ptt;
      // A pulse is taken up 0.2 s before it arrives and dropped 1.5 s after, which covers the time
      // where pulse_shape is not zero.
      if (arrival > t + 0.2) {
        break;
      }
      pulses.push_back({arrival, upcoming.premature ? 0.6 : 1.0});
      // The event stands at the arrival, not at the R peak, and its value is the transit time in
      // ticks: 0.25 s is 64.
      ptt.add(to_ticks(arrival), static_cast<std::uint64_t>(to_ticks(upcoming.ptt)));
      upcoming = heart.next();
    }
    while (!pulses.empty() && pulses.front().arrival < t - 1.5) {
      pulses.pop_front();
    }
    double wave = 0.0;
    bool detected = false;
    for (const Pulse& p : pulses) {
      const double tau = t - p.arrival;
      wave += p.amplitude * pulse_shape(tau);
      // The span begins at the main peak, 0.13 s after arrival, and is one sample period long, so
      // it marks a single sample per pulse.
      detected = detected || (tau >= 0.13 && tau < 0.13 + 1.0 / 64.0);
    }
    const Segment& s = behavior.at(t);
    const double breath = lungs.volume(t) / ctx.subject.tidal_volume;
    const double motion = s.walking ? std::sin(kTwoPi * s.cadence / 60.0 * t) : 0.0;
    ppg.put(31500.0 + 2600.0 * wave - 450.0 * breath + 1500.0 * motion + 40.0 * rng.normal());
    ppgdo.put(21000.0 + 300.0 * std::sin(kTwoPi * t / 400.0 + drift_phase) + 350.0 * breath +
              600.0 * motion + 15.0 * rng.normal());
    ppg_disc.put(detected ? 1.0 : 0.0);
    ppg_oot.put((s.walking ? 1800.0 : 900.0) + 40.0 * rng.normal());
  }
}

// Heartbeat events: QRS, RR_interval, NN_interval, RR_interval_realigned and
// RR_interval_quality.
void write_beat_events(const Context& ctx) {
  if (!ctx.events) {
    return;
  }
  const fs::path& dir = ctx.rec.dir;
  const std::int64_t total = ctx.rec.total_ticks;
  const EventSink::Form form = stream_form(ctx);
  EventSink qrs(dir, kQrs, form, total);
  EventSink rr(dir, kRrInterval, form, total);
  EventSink nn(dir, kNnInterval, form, total);
  EventSink realigned(dir, kRrRealigned, form, total);
  EventSink quality(dir, kRrQuality, form, total);
  Heart heart(ctx.subject, ctx.rec.seed);
  Rng rng(derive(ctx.rec.seed, kStreamBeatQuality));

  for (;;) {
    const Beat b = heart.next();
    // Heart never runs out of beats, so the recording length ends the loop.
    if (b.tick >= total) {
      break;
    }
    // Beat types: 1 normal, 2 premature (ectopic).
    qrs.add(b.tick, b.premature ? 2 : 1);
    const std::int64_t previous = b.tick - b.rr;
    // The first beat in the recording therefore has a QRS event but no interval events.
    if (previous < 0) {
      continue;  // the interval began before the recording
    }
    const auto interval = static_cast<std::uint64_t>(b.rr);
    rr.add(b.tick, interval);
    // The same interval stands at its closing beat in RR_interval and at its opening beat here:
    // beats at 256 and 500 give the value 244 at tick 500 and at tick 256.
    realigned.add(previous, interval);
    double q = b.walking ? rng.uniform(70.0, 95.0) : rng.uniform(92.0, 100.0);
    // The interval before an ectopic beat is too short and the one after it too long, so neither
    // counts as an NN interval. Their quality is drawn again from a lower range; the first draw is
    // discarded but still moves the stream.
    if (b.premature || b.compensatory) {
      q = rng.uniform(30.0, 60.0);
    } else {
      nn.add(b.tick, interval);
    }
    quality.add(b.tick, static_cast<std::uint64_t>(std::lround(q)));
  }
}

// The one-hertz channels (rows 11 to 26).
void write_one_hertz(const Context& ctx) {
  const fs::path& dir = ctx.rec.dir;
  const std::int64_t total = ctx.rec.total_ticks;
  // These files share a period of 256 ticks, so one loop fills them all, and each pass has to put
  // one sample into every file.
  WavFile heart_rate(dir, kHeartRate, total);
  WavFile heart_rate_quality(dir, kHeartRateQuality, total);
  WavFile breathing_rate(dir, kBreathingRate, total);
  WavFile breathing_rate_quality(dir, kBreathingRateQuality, total);
  WavFile minute_ventilation(dir, kMinuteVentilation, total);
  WavFile tidal_volume(dir, kTidalVolume, total);
  WavFile minute_ventilation_cl(dir, kMinuteVentilationCl, total);
  WavFile tidal_volume_ml(dir, kTidalVolumeMl, total);
  WavFile activity(dir, kActivity, total);
  WavFile cadence(dir, kCadence, total);
  WavFile temperature(dir, kTemperature, total);
  WavFile systolic(dir, kSystolic, total);
  WavFile spo2(dir, kSpo2, total);
  WavFile spo2_quality(dir, kSpo2Quality, total);
  WavFile battery(dir, kBatteryStatus, total);
  WavFile temperature_status(dir, kTemperatureStatus, total);

  Heart heart(ctx.subject, ctx.rec.seed);
  Lungs lungs(ctx.subject, ctx.rec.seed);
  Behavior behavior(ctx.rec.seed);
  Rng rng(derive(ctx.rec.seed, kStreamOneHertz));

  // A ring of the last five intervals: the write position is rr_count modulo 5, so the oldest
  // gives way.
  std::array<double, 5> recent_rr{};
  std::size_t rr_count = 0;
  int irregular = 0;  // seconds left during which an ectopic beat lowers the quality
  Beat beat = heart.next();
  double skin = ctx.subject.temperature;
  double saturation = ctx.subject.spo2;

  for (std::int64_t i = 0; i < heart_rate.count(); ++i) {
    // Sample i describes the second that ends at i + 1 s.
    const double t = static_cast<double>(i + 1);
    const std::int64_t now = (i + 1) * kTicksPerSecond;
    while (beat.tick <= now) {
      recent_rr[rr_count % recent_rr.size()] = static_cast<double>(beat.rr) * kTickSeconds;
      ++rr_count;
      if (beat.premature) {
        irregular = 4;
      }
      beat = heart.next();
    }
    const std::size_t used = std::min(rr_count, recent_rr.size());
    double mean_rr = 0.0;
    for (std::size_t k = 0; k < used; ++k) {
      mean_rr += recent_rr[k];
    }
    // mean_rr holds the sum, and the count enters here: five intervals of 0.8 s add up to 4 s, and
    // 60 * 5 / 4 is 75 bpm. Before the first beat the rate is 0.
    const double bpm = used == 0 ? 0.0 : 60.0 * static_cast<double>(used) / mean_rr;

    const Segment& s = behavior.at(t);
    // Moves lungs on to t so that previous() is the last finished breath. Rate and volume
    // therefore change from breath to breath, not within one.
    lungs.at(t);
    const double period = std::max(lungs.previous().end - lungs.previous().start, 0.5);
    const double rpm = 60.0 / period;
    const double tidal = lungs.previous().volume;
    const double ventilation = rpm * tidal;

    heart_rate.put(std::round(bpm));
    double hr_quality = s.walking ? rng.uniform(70.0, 92.0) : rng.uniform(94.0, 100.0);
    if (irregular > 0) {
      hr_quality = rng.uniform(45.0, 70.0);
      --irregular;
    }
    heart_rate_quality.put(hr_quality);
    breathing_rate.put(std::round(rpm));
    breathing_rate_quality.put(s.walking ? rng.uniform(55.0, 85.0) : rng.uniform(88.0, 100.0));
    // Ventilation goes out in two codings: 15 breaths of 500 ml make 7500 ml per minute, raw 565
    // at scale 13.28 and raw 750 at scale 10.
    minute_ventilation.put(ventilation);
    tidal_volume.put(tidal);
    minute_ventilation_cl.put(ventilation);
    tidal_volume_ml.put(tidal);

    double g = 0.0;
    if (s.walking) {
      g = 0.12 + 0.0025 * (s.cadence - 90.0) + 0.015 * rng.normal();
    } else if (is_lying(s.posture)) {
      g = 0.004 + std::abs(0.003 * rng.normal());
    } else {
      g = 0.012 + std::abs(0.006 * rng.normal());
    }
    if (t - s.start < 3.0) {
      g += 0.08;  // changing posture
    }
    activity.put(std::max(g, 0.0));
    cadence.put(s.walking ? std::round(s.cadence + 2.0 * rng.normal()) : 0.0);

    // Counted from the start of the dataset, so the slow temperature wave and the battery level
    // run on across recordings and the gaps between them.
    const double absolute = ctx.rec.elapsed_before + t;
    const double skin_target = ctx.subject.temperature + (s.walking ? 0.3 : 0.0) +
                               0.1 * std::sin(kTwoPi * absolute / 7200.0);
    // Closes 1/300 of the gap each second, a lag of about five minutes.
    skin += (skin_target - skin) / 300.0;
    temperature.put(skin + 0.015 * rng.normal());

    systolic.put(std::round(ctx.subject.systolic + 0.6 * (bpm - ctx.subject.heart_rate) +
                            1.5 * rng.normal()));
    // The noise is fed back into the value while 5 % of the gap to the target closes each second,
    // so saturation wanders slowly around the target.
    saturation += (ctx.subject.spo2 - (s.walking ? 0.8 : 0.0) - saturation) * 0.05 +
                  0.12 * rng.normal();
    spo2.put(std::clamp(std::round(saturation), 85.0, 100.0));
    spo2_quality.put(s.walking ? rng.uniform(50.0, 85.0) : rng.uniform(85.0, 100.0));

    // Falls by 3.2 points an hour, cut to whole numbers: after two hours 98 - 6.4 = 91.6 gives 91.
    // It stops at 3.
    battery.put(std::clamp(std::floor(98.0 - 3.2 * absolute / 3600.0), 3.0, 100.0));
    temperature_status.put(skin > 37.8 ? 1.0 : 0.0);
  }
}

// The five-minute heart rate variability measures (rows 27 to 33), computed from the
// beats of each five-minute window.
void write_hrv(const Context& ctx) {
  const fs::path& dir = ctx.rec.dir;
  const std::int64_t total = ctx.rec.total_ticks;
  WavFile hf(dir, kHrvHf, total);
  WavFile lf_normalized(dir, kHrvLfNormalized, total);
  WavFile lf(dir, kHrvLf, total);
  WavFile nn_over_rr(dir, kNnOverRr, total);
  WavFile ann(dir, kAnn, total);
  WavFile sdnn(dir, kSdnn, total);
  WavFile triangular(dir, kHrvTriangular, total);
  // The files keep their headers and hold no samples, which matches the count of 0 that close
  // checks.
  if (hf.count() == 0) {
    return;
  }

  // These running sums are enough for every measure below, so the intervals themselves are not
  // stored.
  struct Window {
    double rr_count = 0.0;
    double nn_count = 0.0;
    double sum = 0.0;      // NN intervals, seconds
    double sum_sq = 0.0;
    double diff_sq = 0.0;  // squared successive NN differences
    double diff_count = 0.0;
    std::array<std::uint32_t, 512> histogram{};  // NN intervals in 1/128 s bins
  };
  Window w;
  // Turns the sums into one sample per file and clears them. The divisions are guarded, so a
  // window without normal intervals writes zeros.
  auto flush = [&]() {
    const double mean = w.nn_count > 0.0 ? w.sum / w.nn_count : 0.0;
    // Sample variance from the sums. Rounding can push it slightly below 0 when the intervals are
    // nearly equal, and the max keeps the square root valid.
    const double variance =
        w.nn_count > 1.0 ? std::max(0.0, (w.sum_sq - w.nn_count * mean * mean) / (w.nn_count - 1.0))
                         : 0.0;
    const double sd = std::sqrt(variance);
    const double rmssd_ms = w.diff_count > 0.0 ? 1000.0 * std::sqrt(w.diff_sq / w.diff_count) : 0.0;
    // HF and LF are estimated from the variation of the intervals, not from a spectrum. A
    // deviation of 50 ms and an RMSSD of 40 ms give HF 800 and LF 0.3 * (2500 - 800) = 510, so
    // 38.9 normalized. The floor of 20 % of the variance keeps LF from turning negative when HF is
    // the larger.
    const double hf_ms2 = rmssd_ms * rmssd_ms / 2.0;
    const double sd_ms2 = 1e6 * variance;
    const double lf_ms2 = 0.3 * std::max(sd_ms2 - hf_ms2, 0.2 * sd_ms2);
    const std::uint32_t peak = *std::max_element(w.histogram.begin(), w.histogram.end());
    hf.put(hf_ms2);
    lf.put(lf_ms2);
    lf_normalized.put(lf_ms2 + hf_ms2 > 0.0 ? 100.0 * lf_ms2 / (lf_ms2 + hf_ms2) : 0.0);
    nn_over_rr.put(w.rr_count > 0.0 ? w.nn_count / w.rr_count : 0.0);
    ann.put(mean);
    sdnn.put(sd);
    // With 300 NN intervals and 60 of them in the fullest bin, the result is 5.
    triangular.put(peak > 0 ? w.nn_count / static_cast<double>(peak) : 0.0);
    w = Window{};
  };

  Heart heart(ctx.subject, ctx.rec.seed);
  std::int64_t index = 0;
  bool previous_normal = false;
  double previous_nn = 0.0;
  for (;;) {
    const Beat b = heart.next();
    // A beat at or past the end of a window closes it before being counted, so one exactly on the
    // boundary belongs to the next window. hf.count() covers whole windows only, so a remainder at
    // the end is left out.
    while (index < hf.count() && b.tick >= (index + 1) * kFiveMinutes) {
      flush();
      ++index;
      previous_normal = false;
    }
    if (index >= hf.count()) {
      break;
    }
    if (b.tick - b.rr < 0) {
      continue;
    }
    w.rr_count += 1.0;
    const bool normal = !b.premature && !b.compensatory;
    if (normal) {
      const double nn = static_cast<double>(b.rr) * kTickSeconds;
      w.nn_count += 1.0;
      w.sum += nn;
      w.sum_sq += nn * nn;
      // Only neighbouring normal intervals of the same window form a difference; an ectopic beat
      // or a new window breaks the chain.
      if (previous_normal) {
        w.diff_sq += (nn - previous_nn) * (nn - previous_nn);
        w.diff_count += 1.0;
      }
      // Two ticks per bin, so 244 ticks goes to bin 122. Intervals of 1022 ticks or more, about 4
      // s, share the last bin.
      const auto bin = static_cast<std::size_t>(std::min<std::int64_t>(b.rr / 2, 511));
      ++w.histogram[bin];
      previous_nn = nn;
    }
    previous_normal = normal;
  }
}

// ---------------------------------------------------------------------------------------
// Information files and the command line

void write_info(const fs::path& path, const std::vector<std::string>& lines) {
  // The entries are finished JSON members as made by quoted and number; only braces and commas are
  // added. The last gets no comma, which JSON does not allow.
  OutputFile file(path);
  file.write_text("{\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    file.write_text("    ");
    file.write_text(lines[i]);
    file.write_text(i + 1 < lines.size() ? ",\n" : "\n");
  }
  file.write_text("}\n");
}

std::string quoted(std::string_view key, std::string_view value) {
  return "\"" + std::string(key) + "\": \"" + std::string(value) + "\"";
}

std::string number(std::string_view key, std::int64_t value) {
  return "\"" + std::string(key) + "\": " + std::to_string(value);
}

// The usage text repeats these defaults, so the two have to change together.
struct Options {
  fs::path out;
  double duration = 60.0;
  int recordings = 2;
  std::uint64_t seed = 1;
  std::int64_t start = 377000000000;
  double gap = 120.0;
  bool events = true;
  bool event_tables = false;
  std::string decoder_version = "0.4.1";
};

void usage(std::FILE* to) {
  std::fputs(
      "usage: tabulon_synth --out DIR [options]\n"
      "Writes a synthetic recorder dataset directory.\n"
      "  --out DIR               dataset directory to write (created if needed)\n"
      "  --duration SECONDS      length of each recording (default 60)\n"
      "  --recordings N          number of record_N directories; 0 puts the channel\n"
      "                          files into DIR itself (default 2)\n"
      "  --seed S                seed of the signals (default 1)\n"
      "  --start TICKS           dataset start in 1/256 s since 1970 (default 377000000000)\n"
      "  --gap SECONDS           pause between recordings (default 120)\n"
      "  --no-events             write no event channel\n"
      "  --event-tables          write device_position and sleep_position as event\n"
      "                          tables (.csv) instead of streams (.hxd)\n"
      "  --decoder-version V     decoder_version written to info.json (default 0.4.1)\n"
      "  --help                  show this text\n",
      to);
}

[[noreturn]] void bad_usage(const std::string& message) {
  std::fprintf(stderr, "tabulon_synth: %s\n", message.c_str());
  usage(stderr);
  std::exit(1);
}

std::int64_t parse_integer(const std::string& option, const char* text, std::int64_t low,
                           std::int64_t high) {
  // strtoll tells overflow apart only through errno, so it is cleared first. end == text means no
  // number was found, and a character left at end means trailing text: 12x is rejected, not read
  // as 12.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value < low || value > high) {
    bad_usage("invalid value for " + option + ": " + text);
  }
  return static_cast<std::int64_t>(value);
}

double parse_seconds(const std::string& option, const char* text, double high) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Written as !(value >= 0.0) so that NaN, which strtod accepts, is rejected too. Infinity fails
  // against high.
  if (end == text || *end != '\0' || errno == ERANGE || !(value >= 0.0) || value > high) {
    bad_usage("invalid value for " + option + ": " + text);
  }
  return value;
}

Options parse_options(int argc, char** argv) {
  Options options;
  bool have_out = false;
  // Owns the strings, so the pointers that value() returns stay valid throughout the loop.
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like, so a negative --start works. It moves i on,
    // but arg still refers to the option's name for messages.
    auto value = [&]() -> const char* {
      if (i + 1 >= args.size()) {
        bad_usage("missing value for " + arg);
      }
      return args[++i].c_str();
    };
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (arg == "--out") {
      options.out = value();
      have_out = true;
    } else if (arg == "--duration") {
      options.duration = parse_seconds(arg, value(), 1e7);
    } else if (arg == "--recordings") {
      options.recordings = static_cast<int>(parse_integer(arg, value(), 0, 100000));
    } else if (arg == "--seed") {
      options.seed = static_cast<std::uint64_t>(
          parse_integer(arg, value(), 0, std::numeric_limits<std::int64_t>::max()));
    } else if (arg == "--start") {
      // Half the range leaves room to add the lengths and gaps of the recordings without overflow.
      options.start = parse_integer(arg, value(), std::numeric_limits<std::int64_t>::min() / 2,
                                    std::numeric_limits<std::int64_t>::max() / 2);
    } else if (arg == "--gap") {
      options.gap = parse_seconds(arg, value(), 1e9);
    } else if (arg == "--no-events") {
      options.events = false;
    } else if (arg == "--event-tables") {
      options.event_tables = true;
    } else if (arg == "--decoder-version") {
      options.decoder_version = value();
    } else {
      bad_usage("unknown option: " + arg);
    }
  }
  if (!have_out || options.out.empty()) {
    bad_usage("--out DIR is required");
  }
  return options;
}

void make_directory(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir, error);
  // A directory that already exists is accepted. The second test catches a path that exists as
  // something else without error being set.
  if (error || !fs::is_directory(dir)) {
    fail("cannot create directory " + dir.string() + ": " +
         (error ? error.message() : std::string("not a directory")));
  }
}

void write_recording(const Recording& rec, const Subject& subject, const Options& options,
                     bool with_info) {
  make_directory(rec.dir);
  // False when the channel files go straight into the dataset directory, whose own info.json would
  // be overwritten.
  if (with_info) {
    const std::int64_t end = rec.start + rec.total_ticks;
    write_info(rec.dir / "info.json",
               {quoted("decoder_version", options.decoder_version), number("start", rec.start),
                number("end", end), number("duration_s", rec.total_ticks / kTicksPerSecond),
                number("index", rec.index), quoted("sync_state", "synced")});
  }
  const Context ctx{rec, subject, options.events, options.event_tables};
  // Each writer builds its generators afresh from the recording's seed, so the order of these
  // calls does not affect what the files contain.
  write_beat_events(ctx);
  write_respiration(ctx);
  write_motion(ctx);
  write_ppg(ctx);
  write_one_hertz(ctx);
  write_hrv(ctx);
  write_ecg(ctx);
}

std::string human_bytes(std::uint64_t bytes) {
  char text[32];
  const auto b = static_cast<double>(bytes);
  // 1536 bytes shows as 1.5 KiB. MiB is the largest unit, so 5 GiB shows as 5120.0 MiB.
  if (bytes >= (std::uint64_t{1} << 20U)) {
    std::snprintf(text, sizeof text, "%.1f MiB", b / 1048576.0);
  } else if (bytes >= 1024U) {
    std::snprintf(text, sizeof text, "%.1f KiB", b / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  make_directory(options.out);

  const Subject subject = make_subject(options.seed);
  const std::int64_t total_ticks = static_cast<std::int64_t>(std::floor(options.duration * 256.0));
  const std::int64_t gap_ticks = static_cast<std::int64_t>(std::floor(options.gap * 256.0));
  const int count = options.recordings;
  // There is one gap fewer than there are recordings: the defaults give 2 * 15360 + 30720 = 61440
  // ticks, or 240 s. With a count of 0 the directory itself counts as one recording.
  const std::int64_t end =
      options.start + static_cast<std::int64_t>(std::max(count, 1)) * total_ticks +
      static_cast<std::int64_t>(std::max(count - 1, 0)) * gap_ticks;

  // The remainder keeps the number in device_serial at six digits, from 100000 to 999999.
  write_info(options.out / "info.json",
             {quoted("decoder_version", options.decoder_version), number("start", options.start),
              number("end", end), quoted("device_type", "corvexa"),
              quoted("device_serial", "CX" + std::to_string(100000 + options.seed % 900000)),
              number("record_count", count), quoted("timezone", "UTC"),
              quoted("generator", "tabulon_synth")});

  if (count == 0) {
    // No recording directories: the channel files sit in the dataset directory itself.
    const Recording rec{options.out, 1, derive(derive(options.seed, kStreamRecording), 1), options.start,
                        total_ticks, 0.0};
    // Uses the seed that record_1 would get, so with otherwise equal options the channel files are
    // the same as in record_1.
    write_recording(rec, subject, options, false);
  }
  for (int k = 1; k <= count; ++k) {
    // With the defaults, record_2 starts 15360 + 30720 = 46080 ticks, or 180 s, after record_1.
    const std::int64_t offset = static_cast<std::int64_t>(k - 1) * (total_ticks + gap_ticks);
    const Recording rec{options.out / ("record_" + std::to_string(k)), k,
                        derive(derive(options.seed, kStreamRecording), static_cast<std::uint64_t>(k)),
                        options.start + offset, total_ticks,
                        static_cast<double>(offset) * kTickSeconds};
    write_recording(rec, subject, options, true);
  }

  // The output files are closed by now, so the totals are complete. The duration shown is the one
  // cut down to whole ticks.
  std::printf("tabulon_synth: wrote %d recording%s of %g s (seed %llu) into %s: %llu files, %s\n",
              count, count == 1 ? "" : "s", static_cast<double>(total_ticks) * kTickSeconds,
              static_cast<unsigned long long>(options.seed), options.out.string().c_str(),
              static_cast<unsigned long long>(g_totals.files), human_bytes(g_totals.bytes).c_str());
  return 0;
}
