% Runs the README's MATLAB recipe with GNU Octave (in the current directory, which holds the
% converted sample datasets demo, demo_epoch and demo_noheader) and checks what it loads.
%   octave --no-gui --no-window-system --quiet check_octave.m recipe.m
1;  % a script file, not a function file

function count = raw_count(pattern, header_bytes, record_bytes)
  count = 0;
  for entry = glob(pattern)'
    info = dir(entry{1});
    count += floor((info.bytes - header_bytes) / record_bytes);
  end
end

function expect(condition, what)
  if ~condition
    error('MATLAB recipe: %s', what);
  end
end

recipe = argv(){1};
source(recipe);

expect(isequal(names, {'time [s]', 'heart_rate [bpm] (/api/datatype/19/)'}), strjoin(names, ', '));
samples = raw_count('demo/record_*/heart_rate.wav', 44, 2);
expect(samples > 0 && isequal(size(heart_rate), [samples, 2]), sprintf('heart_rate %d x %d', size(heart_rate)));
expect(isequal(heart_rate(1:2, 1)', [1, 2]), 'heart_rate times');

events = raw_count('demo/record_*/QRS.hxd', 0, 16);
expect(events > 0 && isequal(size(qrs), [events, 2]), sprintf('QRS %d x %d', size(qrs)));
expect(all(strncmp(cellstr(qrs_text), '2016-', 5)), 'QRS date-times');

expect(isequal(headerless, heart_rate), '-noheader table differs');
printf('MATLAB recipe (GNU Octave): heart_rate %d x %d, QRS %d x %d, -noheader %d x %d\n', size(heart_rate), ...
       size(qrs), size(headerless));
