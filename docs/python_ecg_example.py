"""One minute of ECG with the beats of QRS, straight from a dataset's raw files.

   python3 docs/python_ecg_example.py DATASET [OUT.png]

Makes a demo dataset first when none is given:  tabulon_synth --out demo --seed 22"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import tabulon  # noqa: E402

dataset = sys.argv[1]
output = sys.argv[2] if len(sys.argv) > 2 else "ecg_with_beats.png"

ds = tabulon.Dataset(dataset)
ecg = ds.table("ECG_I")
qrs = ds.table("QRS")
time, value = ecg.columns[:2]
minute = ecg[ecg[time] < 60]
beats = qrs[qrs[qrs.columns[0]] < 60]

figure, axes = plt.subplots(figsize=(12, 3.5))
axes.plot(minute[time], minute[value], linewidth=0.6, label="ECG_I [mV]")
# A beat is marked at the ECG value of its sample (one sample is 1/256 s).
at_beats = minute.set_index(time)[value].reindex(beats[beats.columns[0]], method="nearest")
axes.plot(at_beats.index, at_beats.values, "rv", markersize=5, label="QRS")
axes.set_xlabel("time [s] from the dataset start")
axes.set_ylabel("mV")
axes.set_title(f"{dataset}: first minute of ECG_I and the QRS beats")
axes.legend(loc="upper right")
figure.tight_layout()
figure.savefig(output, dpi=100)
print(output)
