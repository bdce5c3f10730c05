// The compiled part of the Python package "tabulon" (tabulon._tabulon): a dataset's tables as
// pandas DataFrames, read straight from the raw files, and the tool's own run on a command line.
// Only run() writes.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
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
    // An empty column needs no shared storage, so it gets a fresh array of length zero.
    if (column.count() == 0) return py::array_t<T>(0);
    // The storage moves to the heap because the array outlives this call; the capsule made next
    // becomes its owner.
    auto* owned = new ColumnBuffer(std::move(column));
    py::capsule owner(owned, [](void* pointer) { delete static_cast<ColumnBuffer*>(pointer); });
    // Passing the capsule as the base makes NumPy refer to the storage and keep it alive; without
    // a base, pybind11 would copy the data. The column is deleted when the last reference to the
    // capsule goes.
    return py::array_t<T>(static_cast<py::ssize_t>(owned->count()), owned->data<T>(), owner);
}

// Names and paths cross into Python as the operating system's bytes, decoded and encoded as os
// does (the file-system encoding with its error handler), so that every name round-trips.
py::object fs_decode(std::string_view bytes) {
    // Calls into Python, so the interpreter lock must be held here and in fs_encode.
    return py::module_::import("os").attr("fsdecode")(py::bytes(bytes.data(), bytes.size()));
}

// A NUL byte would end the name early for the system (a "ds\0x" would convert "ds"): refused as
// os.stat refuses it.
std::string fs_encode(const py::object& path) {
    std::string bytes = py::module_::import("os").attr("fsencode")(path).cast<std::string>();
    if (bytes.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return bytes;
}

// A time in ticks since 1970 as a pandas.Timestamp in UTC, exact (a tick is 3,906,250 ns).
py::object timestamp_of_ticks(std::int64_t ticks) {
    const py::object nanoseconds = py::int_(ticks) * py::int_(nanoseconds_per_tick);
    return py::module_::import("pandas").attr("Timestamp")(nanoseconds, py::arg("tz") = "UTC");
}

// The time column: doubles as they are, or nanoseconds since 1970 as datetime64[ns, UTC].
py::object time_column(ColumnBuffer&& column, bool datetime) {
    if (!datetime) return to_array<double>(std::move(column));
    const py::object nanoseconds = to_array<std::int64_t>(std::move(column));
    const py::module_ pandas = py::module_::import("pandas");
    return pandas.attr("arrays").attr("DatetimeArray")(nanoseconds.attr("view")("M8[ns]"),
                                                       py::arg("dtype") = pandas.attr("DatetimeTZDtype")("ns", "UTC"),
                                                       py::arg("copy") = false);
}

constexpr const char* datetime_dtype = "datetime64[ns, UTC]";

// The keywords that shape a table's columns: names= and time=.
struct Shape {
    bool short_names = false;
    ColumnForm form;
};

Shape shape_of(const std::string& names, const std::string& time) {
    Shape shape;
    if (names == "short") shape.short_names = true;
    else if (names != "header") throw py::value_error("names must be \"header\" or \"short\", not " + names);
    if (time == "datetime") shape.form.datetime = true;
    else if (time != "seconds") throw py::value_error("time must be \"seconds\" or \"datetime\", not " + time);
    return shape;
}

// Raises KeyError(`key`) in Python.
[[noreturn]] void raise_key_error(const py::object& key) {
    // The error must be set before error_already_set is constructed, since that object takes over
    // the pending Python error.
    PyErr_SetObject(PyExc_KeyError, key.ptr());
    throw py::error_already_set();
}

// What Python sees of a tabulon::Recording. The strings stay bytes here and are decoded only when
// a property is read.
struct Recording {
    std::string name;  // bytes
    std::string path;  // bytes
    std::int64_t start;
};

// A message of the core without its line end.
std::string without_line_end(std::string message) {
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

class Dataset {
public:
    explicit Dataset(const std::string& path) : tables_(path) {}

    std::vector<Recording> recordings() const {
        std::vector<Recording> found;
        for (const tabulon::Recording& recording : tables_.recordings()) {
            std::string path = recording.directory;
            path.pop_back();
            found.push_back({recording.name, std::move(path), recording.start});
        }
        return found;
    }

    std::vector<std::string> channels() const { return tables_.channels(); }

    std::int64_t start() const { return tables_.start(); }

    py::object table(const py::object& table_name, const py::object& recording_name_or_none, bool epoch, bool quality,
                     bool header, const py::object& start, const py::object& stop, const std::string& names,
                     const std::string& time) const {
        const Shape shape = shape_of(names, time);
        Request request = requested(table_name, recording_name_or_none, epoch, quality, header);
        request.options.window.from = time_bound(start, "start");
        request.options.window.to = time_bound(stop, "stop");
        std::optional<ArrayTable> found;
        {
            py::gil_scoped_release unlocked;
            found = tables_.table(request.name, request.recording, request.options, shape.form);
        }
        if (!found) raise_key_error(fs_decode(request.name));

        const std::vector<py::object> labels = column_labels(*found, shape);
        py::dict columns;
        columns[labels[0]] = time_column(std::move(found->numbers[0]), found->datetime);
        for (std::size_t c = 1; c < found->numbers.size(); ++c)
            columns[labels[c]] = to_array<double>(std::move(found->numbers[c]));
        if (found->quality) columns[labels.back()] = to_array<std::int64_t>(std::move(*found->quality));
        py::object frame = py::module_::import("pandas").attr("DataFrame")(columns, py::arg("copy") = false);
        py::list formats = py::cast(found->column_formats);
        if (found->datetime) formats[0] = py::none();  // no printf format gives the CSV cell of a datetime
        py::dict units;
        py::dict datatypes;
        for (std::size_t c = 0; c < labels.size(); ++c) {
            units[labels[c]] =
                c == 0 && found->datetime ? py::object(py::none()) : py::object(py::str(found->units[c]));
            datatypes[labels[c]] =
                found->datatypes[c] < 0 ? py::object(py::none()) : py::object(py::int_(found->datatypes[c]));
        }
        frame.attr("attrs")["formats"] = formats;
        frame.attr("attrs")["header_row"] = py::bool_(found->header_row);
        frame.attr("attrs")["units"] = units;
        frame.attr("attrs")["datatypes"] = datatypes;
        return frame;
    }

    // The columns of the same table as (name, dtype) pairs, from the plan alone: no raw file read.
    // `start`, `stop`: accepted as table() takes them (so that the same keywords serve both), checked,
    // and without effect: a window keeps the columns.
    py::list columns(const py::object& table_name, const py::object& recording_name_or_none, bool epoch, bool quality,
                     bool header, const py::object& start, const py::object& stop, const std::string& names,
                     const std::string& time) const {
        const Shape shape = shape_of(names, time);
        const Request request = requested(table_name, recording_name_or_none, epoch, quality, header);
        time_bound(start, "start");
        time_bound(stop, "stop");
        std::optional<ArrayTable> found;
        {
            py::gil_scoped_release unlocked;
            found = tables_.columns(request.name, request.recording, request.options, shape.form);
        }
        if (!found) raise_key_error(fs_decode(request.name));
        py::list columns;
        const std::vector<py::object> labels = column_labels(*found, shape);
        const std::size_t doubles = found->column_names.size() - (found->quality ? 1 : 0);
        for (std::size_t c = 0; c < labels.size(); ++c) {
            const char* dtype = c == 0 && found->datetime ? datetime_dtype : c < doubles ? "float64" : "int64";
            columns.append(py::make_tuple(labels[c], dtype));
        }
        return columns;
    }

    // For Dataset.to_mne: the sampled tables `names` of one recording (or of the dataset
    // directory) side by side, without their time columns, table k's values times factors[k] in
    // row rows[k] of a block of `height` rows (the others left as they are: the caller fills
    // them), as long as the shortest table; and each table's first sample in nanoseconds since
    // 1970. KeyError when a table is not written or is no sampled table.
    py::tuple value_block(const std::vector<std::string>& names, const std::vector<std::size_t>& rows,
                          std::size_t height, const py::object& recording_name_or_none, const py::object& start,
                          const py::object& stop, const std::vector<double>& factors) const {
        Request request = requested(py::str(""), recording_name_or_none, false, false, true);
        request.options.window.from = time_bound(start, "start");
        request.options.window.to = time_bound(stop, "stop");
        std::vector<BlockRow> block_rows;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (rows.at(k) >= height) throw py::value_error("a row outside the block");
            block_rows.push_back({names[k], rows[k], factors.at(k)});
        }
        std::optional<ValueBlock> block;
        {
            py::gil_scoped_release unlocked;
            block = tables_.value_block(block_rows, height, request.recording, request.options);
        }
        if (!block) raise_key_error(py::cast(names));
        const py::ssize_t columns = static_cast<py::ssize_t>(block->columns);
        const py::ssize_t height_rows = static_cast<py::ssize_t>(block->height);
        py::array_t<double> values;
        if (block->values.count() == 0) {
            values = py::array_t<double>({height_rows, columns});
        } else {
            auto* owned = new ColumnBuffer(std::move(block->values));
            py::capsule owner(owned, [](void* pointer) { delete static_cast<ColumnBuffer*>(pointer); });
            values = py::array_t<double>({height_rows, columns}, owned->data<double>(), owner);
        }
        return py::make_tuple(values, py::cast(block->first_nanoseconds));
    }

private:
    static std::vector<py::object> column_labels(const ArrayTable& table, const Shape& shape) {
        std::vector<py::object> labels;
        for (const std::string& label : shape.short_names ? table.short_names : table.column_names)
            labels.push_back(fs_decode(label));
        return labels;
    }

    // Refused as the command line refuses the bound `text`.
    [[noreturn]] static void refuse_time(const std::string& text) {
        throw DatasetError(without_line_end(invalid_time_message(text)));
    }

    // A UTC bound at `nanoseconds` since 1970.
    static TimeBound utc_bound(std::string text, std::int64_t nanoseconds) {
        constexpr std::int64_t per_second = 1'000'000'000;
        std::int64_t whole = nanoseconds / per_second;
        std::int64_t rest = nanoseconds % per_second;
        if (rest < 0) {
            whole -= 1;
            rest += per_second;
        }
        TimeBound bound;
        bound.text = std::move(text);
        bound.utc = true;
        bound.utc_whole_seconds = whole;
        bound.utc_fraction = static_cast<double>(rest) / 1e9;
        return bound;
    }

    // A window bound; none for None. Seconds since the dataset start (any real number but nan), a
    // datetime with a time zone (pandas.Timestamp's nanoseconds included), a numpy.datetime64 (in
    // UTC), or a UTC time as text in the forms -from and -to take, read by the command line's own
    // parser. A naive datetime, a time without zone, is refused as the command line refuses one.
    static std::optional<TimeBound> time_bound(const py::object& value, const char* keyword) {
        if (value.is_none()) return std::nullopt;
        const std::string wrong_type = std::string(keyword) +
                                       " must be a number of seconds, a datetime with a time zone, a "
                                       "numpy.datetime64 or a UTC time in ISO 8601 text";
        if (py::isinstance<py::str>(value)) {
            const std::string text = value.cast<std::string>();
            const std::optional<TimeBound> parsed = parse_time_bound(text);
            if (!parsed) refuse_time(text);
            if (!parsed->utc) throw py::type_error(wrong_type + ", not seconds as text");
            return parsed;
        }
        const py::module_ datetime = py::module_::import("datetime");
        if (py::isinstance(value, datetime.attr("datetime"))) {
            if (value.attr("utcoffset")().is_none()) refuse_time(value.attr("isoformat")().cast<std::string>());
            const py::object utc = value.attr("astimezone")(datetime.attr("timezone").attr("utc"));
            const auto whole =
                py::module_::import("calendar").attr("timegm")(utc.attr("timetuple")()).cast<std::int64_t>();
            std::int64_t fraction = utc.attr("microsecond").cast<std::int64_t>() * 1000;
            if (py::hasattr(utc, "nanosecond")) fraction += utc.attr("nanosecond").cast<std::int64_t>();  // pandas
            TimeBound bound;
            bound.text = py::str(value).cast<std::string>();
            bound.utc = true;
            bound.utc_whole_seconds = whole;
            bound.utc_fraction = static_cast<double>(fraction) / 1e9;
            return bound;
        }
        const py::module_ numpy = py::module_::import("numpy");
        if (py::isinstance(value, numpy.attr("datetime64"))) {
            const std::string text = py::str(value).cast<std::string>();
            if (numpy.attr("isnat")(value).cast<bool>()) refuse_time(text);
            const py::object nanoseconds = value.attr("astype")("datetime64[ns]").attr("astype")("int64");
            return utc_bound(text, nanoseconds.cast<std::int64_t>());
        }
        // Any real number (NumPy's too); not a truth value.
        if (py::isinstance<py::bool_>(value) || py::isinstance<py::bytes>(value) || !py::hasattr(value, "__float__"))
            throw py::type_error(wrong_type);
        TimeBound bound;
        bound.text = py::str(value).cast<std::string>();
        bound.seconds = py::float_(value).cast<double>();
        if (std::isnan(bound.seconds)) refuse_time(bound.text);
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
        std::optional<Refusal> refusal = combination_refusal(asked);
        if (!refusal) return std::nullopt;
        std::string& text = refusal->text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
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
                known = known || candidate.name == *request.recording;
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
    error.attr("__doc__") = "Where the tool would refuse (the dataset, a table, a window): str(error) is its message.";
    py::register_exception_translator([](std::exception_ptr raised) {
        try {
            if (raised) std::rethrow_exception(raised);
        } catch (const DatasetError& failure) {
            PyErr_SetObject(error.ptr(), fs_decode(failure.what()).ptr());
        }
    });

    py::class_<Recording>(module, "Recording", "A recording of a dataset: a directory whose name holds \"record_\".")
        .def_property_readonly(
            "name", [](const Recording& r) { return fs_decode(r.name); }, "The recording directory's name (str).")
        .def_property_readonly(
            "path", [](const Recording& r) { return fs_decode(r.path); }, "The recording directory (str).")
        .def_readonly("start", &Recording::start, "The recording's start in ticks (1/256 s) since 1970 (int).")
        .def_property_readonly(
            "start_time", [](const Recording& r) { return timestamp_of_ticks(r.start); },
            "The recording's start as a pandas.Timestamp in UTC, exact to the nanosecond.")
        .def("__repr__", [](const Recording& r) {
            return py::str("Recording(name={!r}, start={})").format(fs_decode(r.name), r.start);
        });

    py::class_<Dataset>(module, "Dataset",
                        "A dataset directory, checked as the tool checks it; its tables as pandas DataFrames, read "
                        "straight from the raw files (nothing is written). Raises tabulon.Error with the tool's "
                        "message where the tool refuses the dataset.")
        .def(py::init([](const py::object& path) { return Dataset(fs_encode(path)); }), py::arg("path"),
             "Dataset(path): the dataset directory `path`, a str, bytes or os.PathLike.")
        .def_property_readonly("recordings", &Dataset::recordings,
                               "The recordings (list of Recording), in conversion order.")
        .def_property_readonly("channels", &Dataset::channels,
                               "The tables a run without options writes into the dataset directory, sorted: the "
                               "names -channels accepts that this dataset has (channel_names lists them all).")
        .def_property_readonly("start", &Dataset::start, "The dataset's start in ticks (1/256 s) since 1970 (int).")
        .def_property_readonly(
            "start_time", [](const Dataset& d) { return timestamp_of_ticks(d.start()); },
            "The dataset's start as a pandas.Timestamp in UTC, exact to the nanosecond.")
        .def("table", &Dataset::table, py::arg("name"), py::arg("recording") = py::none(), py::arg("epoch") = false,
             py::arg("quality") = false, py::arg("header") = true, py::arg("start") = py::none(),
             py::arg("stop") = py::none(), py::arg("names") = "header", py::arg("time") = "seconds",
             R"doc(The table `name` as the tool writes it, as a pandas DataFrame.

name: the table's name, its CSV file's without ".csv" ("ECG_I", "QRS", "outputData" for the
    grouped table of -group, "QRS_epoch" with epoch=True).
recording: None for the table written into the dataset directory (the recordings' rows merged),
    or a recording's name (str or bytes) for that recording's own table. KeyError when unknown.
epoch: times as with -epoch (seconds since 1970).
quality: the -addquality form (heart_rate, breathing_rate, SPO2 with their quality column).
header: False gives the rows a -noheader run writes.
start, stop: the rows of -from start -to stop: seconds since the dataset start (any real number
    but nan), a datetime with a time zone, a pandas.Timestamp, a numpy.datetime64 (taken as UTC)
    or a UTC time as ISO 8601 text in the forms -from and -to accept ("2016-08-31T22:00:00Z").
    A naive datetime, nan or a text that is no time raises tabulon.Error as the tool refuses them
    ("Invalid time 2016-08-31T22:00:00. Aborted").
names: "header" (columns named by the CSV header cells, "time [s]", "ECG_I [mV] (...)") or
    "short" ("time" and the channels' names: "ECG_I"; "heart_rate", "heart_rate_quality").
time: "seconds" (float64 seconds, as the table prints them) or "datetime" (datetime64[ns, UTC],
    the start plus the row's ticks in integer arithmetic, exact to the nanosecond; an event
    table's decimal times to their nearest nanosecond). Under "datetime" epoch changes no time.

attrs: "formats" each column's printf format (None for a datetime column), "header_row" whether
the CSV table starts with a header row, "units" each column's unit ("s" for the time in
seconds, None for a datetime), "datatypes" each column's datatype number (None for the time).
KeyError when that run writes no such table; tabulon.Error where the tool would refuse it.)doc")
        .def("_value_block", &Dataset::value_block)
        .def("columns", &Dataset::columns, py::arg("name"), py::arg("recording") = py::none(), py::arg("epoch") = false,
             py::arg("quality") = false, py::arg("header") = true, py::arg("start") = py::none(),
             py::arg("stop") = py::none(), py::arg("names") = "header", py::arg("time") = "seconds",
             R"doc(The columns of table(name, ...) as (name, dtype) pairs, from the plan alone: no raw file
is read. Takes table()'s keywords (name, recording, epoch, quality, header, start, stop,
names, time; start and stop are checked and keep the columns). KeyError when that run writes
no such table.)doc");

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
    // The channel facts the Python side needs (tabulon.Dataset.to_mne): each sampled table's
    // period and first-sample time in ticks, and each event channel's table names, whether its
    // values are durations, and its decimals.
    module.def("_catalog", [] {
        py::dict sampled;
        for (const tabulon::SampledChannel& channel : tabulon::sampled_channels)
            sampled[py::str(std::string(channel.output_name))] =
                py::make_tuple(std::llround(channel.sample_period * 256), std::llround(channel.first_sample_time * 256),
                               std::string(channel.unit));
        py::list events;
        for (const tabulon::EventChannel& channel : tabulon::event_channels)
            events.append(py::make_tuple(std::string(channel.base_name), std::string(channel.epoch_base_name),
                                         channel.interval, channel.decimals));
        return py::make_tuple(sampled, events);
    });
    module.def("run", &run, py::arg("arguments"),
               "Runs the tool in this process on `arguments` (the words after \"Tabulon\"): returns its exit "
               "status and everything it prints to standard output, as (status, text).");
}
