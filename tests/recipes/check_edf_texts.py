#!/usr/bin/env python3
"""Exports a synthesized 24-hour recording with every event channel to EDF+ and counts the
distinct annotation texts of each file, the beats file too (biosig opens a file with at most
255), reading the annotation signal of every data record as the EDF+ layout gives it. Also checks that each
annotation's onset lies in the span of the record that holds it.

    python3 tests/recipes/check_edf_texts.py path/to/Tabulon path/to/tabulon_synth"""
import os
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

tabulon = os.path.abspath(sys.argv[1])
synth = os.path.abspath(sys.argv[2])


def annotations(path):
    """Yields (record start, record duration, onset, texts) of every annotation of `path`."""
    with open(path, "rb") as edf:
        header = edf.read(256)
        signals = int(header[252:256])
        records = int(header[236:244])
        duration = Fraction(header[244:252].decode().strip())
        fields = edf.read(256 * signals)
        per_record = [int(fields[216 * signals + 8 * i:216 * signals + 8 * i + 8]) for i in range(signals)]
        record_bytes = 2 * sum(per_record)
        annotation_bytes = 2 * per_record[-1]
        assert os.path.getsize(path) == 256 * (signals + 1) + records * record_bytes
        assert record_bytes <= 61440, record_bytes
        for record in range(records):
            edf.seek(256 * (signals + 1) + record * record_bytes + record_bytes - annotation_bytes)
            tals = edf.read(annotation_bytes).rstrip(b"\0").split(b"\0")
            start = None
            for tal in tals:
                parts = tal.split(b"\x14")
                onset = Fraction(parts[0].split(b"\x15")[0].decode())
                if start is None:
                    start = onset
                    continue
                yield start, duration, onset, [p.decode() for p in parts[1:] if p]


def main():
    work = tempfile.mkdtemp()
    try:
        dataset = os.path.join(work, "day")
        subprocess.run([synth, "--out", dataset, "--duration", "86400", "--recordings", "1", "--event-tables",
                        "--start", "377000000077"], check=True, stdout=subprocess.DEVNULL)
        output = os.path.join(work, "edf")
        subprocess.run([tabulon, dataset, "-edf", "-output", output], check=True, stdout=subprocess.DEVNULL)
        for name in ("record_1.edf", "record_1_5min.edf", "record_1_beats.edf"):
            texts = set()
            count = 0
            for start, duration, onset, descriptions in annotations(os.path.join(output, name)):
                assert start <= onset < start + duration, (name, start, onset)
                texts.update(descriptions)
                count += len(descriptions)
            assert len(texts) <= 255, (name, len(texts))
            print(f"{name}: {count} annotations, {len(texts)} distinct texts: ok")
    finally:
        shutil.rmtree(work)


main()
