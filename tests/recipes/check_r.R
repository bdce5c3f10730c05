# Runs the README's R recipe (in the current directory, which holds the converted sample datasets
# demo, demo_epoch, demo_noheader, demo_gz and demo_zst) and checks the shapes and types of what it loads.
args <- commandArgs(trailingOnly = TRUE)
recipe <- new.env()
sys.source(args[1], envir = recipe)

samples <- function(name) {
  paths <- Sys.glob(sprintf("demo/record_*/%s.wav", name))
  sum((file.size(paths) - 44) %/% 2)
}
events <- function(name) sum(file.size(Sys.glob(sprintf("demo/record_*/%s.hxd", name))) %/% 16)
expect <- function(condition, what) if (!isTRUE(condition)) stop(paste("R recipe:", what), call. = FALSE)

heart_rate <- recipe$heart_rate
expect(identical(names(heart_rate), c("time", "heart_rate")), paste(names(heart_rate), collapse = ", "))
expect(nrow(heart_rate) == samples("heart_rate") && nrow(heart_rate) > 0, paste("heart_rate rows", nrow(heart_rate)))
expect(is.double(heart_rate$time) && is.integer(heart_rate$heart_rate), "heart_rate column types")

qrs <- recipe$qrs
expect(identical(names(qrs), c("time", "QRS", "datetime")), paste(names(qrs), collapse = ", "))
expect(nrow(qrs) == events("QRS") && nrow(qrs) > 0, paste("QRS rows", nrow(qrs)))
expect(inherits(qrs$datetime, "POSIXct") && all(format(qrs$datetime, "%Y") == "2016"), "QRS date-times")

headerless <- recipe$headerless
expect(identical(names(headerless), c("time", "heart_rate")), "-noheader column names")
expect(isTRUE(all.equal(headerless, heart_rate, check.attributes = FALSE)), "-noheader table differs")
# The compressed tables load as the plain ones.
expect(isTRUE(all.equal(recipe$heart_rate_gz, heart_rate)), "heart_rate.csv.gz differs from heart_rate.csv")
ecg <- recipe$ecg
expect(identical(names(ecg), c("time [s]", "ECG_I [mV] (/api/datatype/4113/)")), paste(names(ecg), collapse = ", "))
expect(nrow(ecg) == samples("ECG_I") && nrow(ecg) > 0 && is.double(ecg[[2]]), paste("ECG_I.csv.gz rows", nrow(ecg)))
cat(sprintf("R recipe: heart_rate %d x %d, QRS %d x %d, -noheader %d x %d\n", nrow(heart_rate), ncol(heart_rate),
            nrow(qrs), ncol(qrs), nrow(headerless), ncol(headerless)))
