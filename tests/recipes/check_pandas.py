# Runs the README's pandas recipe (in the current directory, which holds the converted sample
# datasets demo, demo_epoch, demo_noheader, demo_gz and demo_zst) and checks the shapes and types of what it loads.
import glob
import os
import sys

recipe = {}
with open(sys.argv[1]) as file:
    exec(compile(file.read(), "README pandas recipe", "exec"), recipe)
pd = recipe["pd"]


def samples(name):
    """Samples of a sampled channel over every recording of the sample dataset."""
    return sum((os.path.getsize(path) - 44) // 2 for path in glob.glob(f"demo/record_*/{name}.wav"))


def events(name):
    return sum(os.path.getsize(path) // 16 for path in glob.glob(f"demo/record_*/{name}.hxd"))


def expect(condition, what):
    if not condition:
        sys.exit(f"pandas recipe: {what}")


heart_rate = recipe["heart_rate"]
expect(list(heart_rate.columns) == ["time", "heart_rate", "datetime"], f"heart_rate columns {list(heart_rate.columns)}")
expect(len(heart_rate) == samples("heart_rate") > 0, f"heart_rate has {len(heart_rate)} rows")
expect(heart_rate["time"].dtype == "float64" and heart_rate["heart_rate"].dtype == "int64",
       f"heart_rate types {heart_rate.dtypes.to_dict()}")
expect(str(heart_rate["datetime"].dtype) == "datetime64[ns, UTC]", f"datetime type {heart_rate['datetime'].dtype}")
expect(heart_rate["datetime"].iloc[0] == pd.Timestamp(377000000000 / 256 + 1, unit="s", tz="UTC"),
       f"first heart_rate time {heart_rate['datetime'].iloc[0]}")

ecg = recipe["ecg"]
expect(list(ecg.columns) == ["time", "ECG_I"], f"ECG_I columns {list(ecg.columns)}")
expect(len(ecg) == samples("ECG_I") > 0 and (ecg.dtypes == "float64").all(), f"ECG_I {ecg.shape} {ecg.dtypes.to_dict()}")

qrs = recipe["qrs"]
expect(list(qrs.columns) == ["time", "QRS", "datetime"], f"QRS columns {list(qrs.columns)}")
expect(len(qrs) == events("QRS") > 0, f"QRS has {len(qrs)} rows")
expect(qrs["datetime"].dt.year.unique().tolist() == [2016], f"QRS dates {qrs['datetime'].iloc[0]}")

headerless = recipe["headerless"]
expect(list(headerless.columns) == ["time", "heart_rate"], f"-noheader columns {list(headerless.columns)}")
expect(headerless.equals(heart_rate[["time", "heart_rate"]]), "-noheader table differs from the table with header")
# The compressed tables load as the plain ones.
expect(recipe["ecg_gz"].equals(ecg) and recipe["ecg_zst"].equals(ecg), "compressed ECG_I differs from ECG_I.csv")
heart_rate_zst = recipe["heart_rate_zst"]
expect(list(heart_rate_zst.columns) == ["time [s]", "heart_rate [bpm] (/api/datatype/19/)"],
       f"heart_rate.csv.zst columns {list(heart_rate_zst.columns)}")
expect(heart_rate_zst.set_axis(["time", "heart_rate"], axis=1).equals(heart_rate[["time", "heart_rate"]]),
       "heart_rate.csv.zst differs from heart_rate.csv")
print(f"pandas recipe: heart_rate {heart_rate.shape}, ECG_I {ecg.shape}, QRS {qrs.shape}, -noheader {headerless.shape}")
