// The compiled part of the Python package "tabulon" (tabulon._tabulon): a dataset's tables as
// pandas DataFrames, read straight from the raw files, and the tool's own run on a command line.
// Only run() writes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/option_table.h"
#include "csv/grouped_table.h"
#include "csv/selection.h"
#include "dataset_tables.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interruption.h"
#include "stopping_file_system.h"

namespace py = pybind11;

namespace tabulon::python {
namespace {

// Hands a column's storage to NumPy without copying it.
template <class T>
py::array_t<T> to_array(ColumnBuffer&& column) {
    if (column.count() == 0) return py::array_t<T>(0);
    auto* owned = new ColumnBuffer(std::move(column));
    py::capsule owner(owned, [](void* pointer) { delete static_cast<ColumnBuffer*>(pointer); });
    return py::array_t<T>(static_cast<py::ssize_t>(owned->count()), owned->data<T>(), owner);
}

// Names and paths cross into Python as the operating system's bytes, decoded and encoded as os
// does (the file-system encoding with its error handler), so that every name round-trips.
py::object fs_decode(std::string_view bytes) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(bytes.data(), bytes.size()));
}

// A NUL byte would end the name early for the system (a "ds\0x" would convert "ds"): refused as
// os.stat refuses it.
std::string fs_encode(const py::object& path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

// Raises KeyError(`key`) in Python.
[[noreturn]] void raise_key_error(const py::object& key) {
    PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw py::error_already_set();
}

struct Recording {
    std::string name;  // bytes
    std::string path;  // bytes
    std::int64_t start;
};

class Dataset {
public:
    explicit Dataset(const std::string& path) : tables_(path) {}

    std::vector<Recording> recordings() const {
        std::vector<Recording> found;
        for (const tabulon::Recording& recording : tables_.recordings()) {
            std::string path = recording.directory;
            path.pop_back();
            found.push_back({recording_name(recording), std::move(path), recording.start});
        }
        return found;
    }

    std::vector<std::string> channels() const { return tables_.channels(); }

    py::object table(const py::object& table_name, const py::object& recording_name_or_none, bool epoch, bool quality,
                     bool header, const py::object& start, const py::object& stop) const {
        Request request = requested(table_name, recording_name_or_none, epoch, quality, header);
        request.options.window.from = time_bound(start, "start");
        request.options.window.to = time_bound(stop, "stop");
        std::optional<ArrayTable> found;
        {
            py::gil_scoped_release unlocked;
            found = tables_.table(request.name, request.recording, request.options);
        }
        if (!found) raise_key_error(fs_decode(request.name));

        py::dict columns;
        for (std::size_t c = 0; c < found->numbers.size(); ++c)
            columns[fs_decode(found->column_names[c])] = to_array<double>(std::move(found->numbers[c]));
        if (found->quality)
            columns[fs_decode(found->column_names.back())] = to_array<std::int64_t>(std::move(*found->quality));
        py::object frame = py::module_::import("pandas").attr("DataFrame")(columns, py::arg("copy") = false);
        frame.attr("attrs")["formats"] = py::cast(found->column_formats);
        frame.attr("attrs")["header_row"] = py::bool_(found->header_row);
        return frame;
    }

    // The columns of the same table as (name, dtype) pairs, from the plan alone: no raw file read.
    // `start`, `stop`: accepted as table() takes them (so that the same keywords serve both), checked,
    // and without effect: a window keeps the columns.
    py::list columns(const py::object& table_name, const py::object& recording_name_or_none, bool epoch, bool quality,
                     bool header, const py::object& start, const py::object& stop) const {
        const Request request = requested(table_name, recording_name_or_none, epoch, quality, header);
        time_bound(start, "start");
        time_bound(stop, "stop");
        std::optional<ArrayTable> found;
        {
            py::gil_scoped_release unlocked;
            found = tables_.columns(request.name, request.recording, request.options);
        }
        if (!found) raise_key_error(fs_decode(request.name));
        py::list columns;
        const std::size_t doubles = found->column_names.size() - (found->quality ? 1 : 0);
        for (std::size_t c = 0; c < found->column_names.size(); ++c)
            columns.append(py::make_tuple(fs_decode(found->column_names[c]), c < doubles ? "float64" : "int64"));
        return columns;
    }

private:
    // A window bound: seconds since the dataset start (a number) or a datetime (naive ones taken
    // as UTC); none for None.
    static std::optional<TimeBound> time_bound(const py::object& value, const char* keyword) {
        if (value.is_none()) return std::nullopt;
        const py::module_ datetime = py::module_::import("datetime");
        TimeBound bound;
        bound.text = py::str(value).cast<std::string>();
        if (py::isinstance(value, datetime.attr("datetime"))) {
            py::object utc = value;
            if (!value.attr("tzinfo").is_none()) utc = value.attr("astimezone")(datetime.attr("timezone").attr("utc"));
            bound.utc = true;
            bound.utc_whole_seconds =
                py::module_::import("calendar").attr("timegm")(utc.attr("timetuple")()).cast<std::int64_t>();
            bound.utc_fraction = utc.attr("microsecond").cast<double>() / 1e6;
            return bound;
        }
        // Any real number (NumPy's too); not a text, nor a truth value.
        if (py::isinstance<py::bool_>(value) || py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) ||
            !py::hasattr(value, "__float__"))
            throw py::type_error(std::string(keyword) + " must be a number of seconds or a datetime");
        bound.seconds = py::float_(value).cast<double>();
        return bound;
    }

    struct Request {
        std::string name;
        std::optional<std::string> recording;
        RunOptions options;
    };

    // What the command line prints when given the options that ask for `options` (as its
    // option table checks them), without the line end; none when they go together.
    static std::optional<std::string> refusal_of(const RunOptions& options) {
        ParsedOptions asked;
        int position = 0;
        const auto give = [&](bool given, OptionId id) {
            if (given) asked.given_at[static_cast<std::size_t>(id)] = ++position;
        };
        give(options.add_quality, OptionId::addquality);
        give(options.group, OptionId::group);
        give(options.epoch, OptionId::epoch);
        give(!options.header, OptionId::noheader);
        std::optional<std::string> refusal = combination_refusal(asked);
        if (refusal && !refusal->empty() && refusal->back() == '\n') refusal->pop_back();
        return refusal;
    }

    // The keywords of table() checked as the tool checks its options.
    Request requested(const py::object& table_name, const py::object& recording_name_or_none, bool epoch, bool quality,
                      bool header) const {
        Request request;
        request.name = fs_encode(table_name);
        if (!recording_name_or_none.is_none()) request.recording = fs_encode(recording_name_or_none);
        const bool grouped = tabulon::table_name(request.name) == grouped_table_name;
        request.options = {.header = header, .epoch = epoch, .group = grouped, .add_quality = quality};
        if (const std::optional<std::string> refusal = refusal_of(request.options)) throw DatasetError(*refusal);
        if (request.recording) {
            bool known = false;
            for (const tabulon::Recording& candidate : tables_.recordings())
                known = known || recording_name(candidate) == *request.recording;
            if (!known) raise_key_error(py::str("no recording {!r}").format(fs_decode(*request.recording)));
        }
        return request;
    }

    DatasetTables tables_;
};

// The tool run on `arguments` (the words after the program's name) in this process: its exit
// status and everything it prints, as it prints it. While it runs, SIGINT, SIGTERM and SIGHUP stop
// it as they stop the tool (its temporary files and lock removed, every table as it was or
// complete), and then it raises KeyboardInterrupt; the handlers it found are back once the last
// run of the process ends.
py::tuple run(const py::list& arguments) {
    std::vector<std::string> words{"Tabulon"};
    for (const py::handle& argument : arguments)
        words.push_back(fs_encode(py::reinterpret_borrow<py::object>(argument)));
    int status = 0;
    int stopped_by = 0;
    std::string text;
    {
        py::gil_scoped_release unlocked;
        std::vector<const char*> argv;
        for (const std::string& word : words) argv.push_back(word.c_str());
        argv.push_back(nullptr);
        const InterruptionCleanup stops(InterruptionCleanup::OnSignal::stop_runs);
        StoppingFileSystem stopping(file_system());
        const ScopedFileSystem stopping_here(stopping);
        const MessageCapture capture;
        status = run_arguments(static_cast<int>(words.size()), argv.data());
        text = capture.text();
        stopped_by = stopping_signal();
    }
    if (stopped_by != 0) {
        // As Python answers Ctrl-C; another signal is named.
        const py::object name = py::module_::import("signal").attr("Signals")(stopped_by).attr("name");
        const py::tuple arguments_of_interruption =
            stopped_by == SIGINT ? py::tuple() : py::make_tuple(py::str("interrupted by {}").format(name));
        PyErr_SetObject(PyExc_KeyboardInterrupt, arguments_of_interruption.ptr());
        throw py::error_already_set();
    }
    return py::make_tuple(status, fs_decode(text));
}

}  // namespace
}  // namespace tabulon::python

PYBIND11_MODULE(_tabulon, module) {
    using namespace tabulon::python;
    module.doc() = "A Tabulon dataset's tables as pandas DataFrames, read from the raw files (Linux).";
    // The message names files by their bytes: decoded as the paths are. The exception type lives
    // as long as the process (never released after the interpreter ended).
    static auto& error = *new py::exception<DatasetError>(module, "Error");
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const DatasetError& failure) {
            PyErr_SetObject(error.ptr(), fs_decode(failure.what()).ptr());
        }
    });

    py::class_<Recording>(module, "Recording")
        .def_property_readonly(
            "name", [](const Recording& r) { return fs_decode(r.name); }, "the recording directory's name")
        .def_property_readonly(
            "path", [](const Recording& r) { return fs_decode(r.path); }, "the recording directory")
        .def_readonly("start", &Recording::start, "start in ticks (1/256 s) since 1970")
        .def("__repr__", [](const Recording& r) {
            return py::str("Recording(name={!r}, start={})").format(fs_decode(r.name), r.start);
        });

    py::class_<Dataset>(module, "Dataset")
        .def(py::init([](const py::object& path) { return Dataset(fs_encode(path)); }), py::arg("path"),
             "The dataset directory `path`: str, bytes or os.PathLike.")
        .def_property_readonly("recordings", &Dataset::recordings, "the recordings, in conversion order")
        .def_property_readonly("channels", &Dataset::channels,
                               "the tables a run without options writes into the dataset directory, sorted: the "
                               "names -channels accepts that this dataset has (channel_names lists them all)")
        .def("table", &Dataset::table, py::arg("name"), py::arg("recording") = py::none(), py::arg("epoch") = false,
             py::arg("quality") = false, py::arg("header") = true, py::arg("start") = py::none(),
             py::arg("stop") = py::none(),
             "The table `name` as the tool writes it (into the dataset directory, or the recording's own), "
             "as a DataFrame; attrs['formats'] gives each column's printf format, attrs['header_row'] whether the CSV "
             "table has a header row. header=False: the rows a run with "
             "-noheader writes (merged tables are appended to then). start, stop: the rows of -from start -to stop, "
             "in seconds since the dataset start or as datetimes (naive ones in UTC).")
        .def("columns", &Dataset::columns, py::arg("name"), py::arg("recording") = py::none(), py::arg("epoch") = false,
             py::arg("quality") = false, py::arg("header") = true, py::arg("start") = py::none(),
             py::arg("stop") = py::none(),
             "The columns of table(name, ...) as (name, dtype) pairs, from the plan alone: no raw file is read. "
             "KeyError when that run writes no such table.");

    module.attr("channel_names") = [] {
        py::list names;
        const std::string text = tabulon::channel_names_text();
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            names.append(py::str(text.substr(at, end - at)));
            at = end + 1;
        }
        return names;
    }();
    module.def("run", &run, py::arg("arguments"),
               "Runs the tool in this process on `arguments` (the words after \"Tabulon\"): returns its exit "
               "status and everything it prints to standard output, as (status, text).");
}
