// Reads ten-second windows of every signal from the middle of an EDF+ file through EDFlib, the
// way a viewer shows a page: the file is opened once, then each window is a seek and a read of
// each signal's physical values. Prints the median time of one window in milliseconds.
//
//   tabulon_edf_window FILE.edf [WINDOWS]
#include <edflib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tabulon_edf_window FILE.edf [WINDOWS]\n");
        return 2;
    }
    const int windows = argc > 2 ? std::atoi(argv[2]) : 21;
    edf_hdr_struct header{};
    if (edfopen_file_readonly(argv[1], &header, EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
        std::fprintf(stderr, "%s cannot be opened by EDFlib (error %d)\n", argv[1], header.filetype);
        return 1;
    }
    const auto units_per_second = static_cast<double>(EDFLIB_TIME_DIMENSION);
    const double file_seconds = static_cast<double>(header.file_duration) / units_per_second;
    std::vector<double> buffer;
    std::vector<double> times;
    for (int w = 0; w < windows; ++w) {
        // Windows around the middle, a different one each time.
        const double start = file_seconds / 2 + 10.0 * (w - windows / 2);
        const auto begin = std::chrono::steady_clock::now();
        for (int s = 0; s < header.edfsignals; ++s) {
            const edf_param_struct& signal = header.signalparam[s];
            const double rate = static_cast<double>(signal.smp_in_datarecord) * units_per_second /
                                static_cast<double>(header.datarecord_duration);
            const auto first = static_cast<long long>(start * rate);
            const auto count = static_cast<int>(10.0 * rate);
            buffer.resize(static_cast<std::size_t>(std::max(count, 1)));
            if (edfseek(header.handle, s, first, EDFSEEK_SET) < 0 ||
                (count > 0 && edfread_physical_samples(header.handle, s, count, buffer.data()) != count)) {
                std::fprintf(stderr, "%s: signal %d cannot be read at %.0f s\n", argv[1], s, start);
                return 1;
            }
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    edfclose_file(header.handle);
    std::sort(times.begin(), times.end());
    std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
}
