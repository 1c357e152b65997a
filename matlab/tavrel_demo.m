function tavrel_demo(library, header)
%TAVREL_DEMO  Linear, RBF and Chebyshev interpolation through libtavrel.
%   TAVREL_DEMO loads libtavrel.so with tavrel.h (both found on MATLAB's path
%   and the library path), fits a piecewise linear interpolator, a Gaussian
%   RBF interpolator and a Chebyshev interpolator sampled at its own nodes,
%   evaluates them, reads what they report, shows how a failure is reported,
%   and unloads the library.
%
%   TAVREL_DEMO(LIBRARY, HEADER) names the two files, for example
%   tavrel_demo('/opt/tavrel/lib/libtavrel.so', '/opt/tavrel/include/tavrel.h').
%
%   Every family works the same way: create -> fit -> eval / eval_many (and
%   derivative, integral and their _many forms) -> destroy. Calls that can
%   fail return int32 0 or -1; after -1 the reason is in the calling
%   thread's last error (tavrel_last_error).
if nargin < 1, library = 'libtavrel'; end
if nargin < 2, header = 'tavrel.h'; end

% The alias fixes the name every calllib below uses, whatever the path.
% Unloaded at the end only if loaded here, and only after every handle is
% destroyed (each demo destroys its own before it returns).
if ~libisloaded('libtavrel')
    loadlibrary(library, header, 'alias', 'libtavrel');
    unload = onCleanup(@() unloadlibrary('libtavrel'));
end

linear_demo();
rbf_demo();
chebyshev_demo();
end

function linear_demo()
% Points in any order: the handle sorts them by x on fit.
x = [2 0 1 3];
y = [4 0 1 9];

handle = calllib('libtavrel', 'tavrel_linear_create');
% Destroyed however this function ends, before the library is unloaded.
destroy = onCleanup(@() calllib('libtavrel', 'tavrel_linear_destroy', handle));

% Input arrays are passed as MATLAB doubles (copied for the call); lengths
% are size_t, uint64 in MATLAB.
check(calllib('libtavrel', 'tavrel_linear_fit', handle, x, uint64(numel(x)), y, uint64(numel(y))), ...
      'tavrel_linear_fit');

% One value: a one-element doublePtr receives it.
value = libpointer('doublePtr', 0);
check(calllib('libtavrel', 'tavrel_linear_eval', handle, 1.5, value), 'tavrel_linear_eval');
fprintf('linear(1.5) = %g\n', value.Value);

% Many values: the output buffer is allocated here, as long as the queries,
% and the library writes straight into it.
queries = linspace(-1, 4, 11);
values = libpointer('doublePtr', zeros(size(queries)));
check(calllib('libtavrel', 'tavrel_linear_eval_many', handle, queries, uint64(numel(queries)), values), ...
      'tavrel_linear_eval_many');
disp(table(queries(:), values.Value(:), 'VariableNames', {'x', 'linear'}));

% The slope at one point (order as int32), and the area under the polyline
% from 0 to each query (outside the data it is constant).
check(calllib('libtavrel', 'tavrel_linear_derivative', handle, 1.5, int32(1), value), ...
      'tavrel_linear_derivative');
fprintf('linear''(1.5) = %g\n', value.Value);
areas = libpointer('doublePtr', zeros(size(queries)));
check(calllib('libtavrel', 'tavrel_linear_integral_many', handle, 0.0, queries, uint64(numel(queries)), areas), ...
      'tavrel_linear_integral_many');
disp(table(queries(:), areas.Value(:), 'VariableNames', {'b', 'integral_from_0'}));

% A failing call: status -1, and the handle keeps its previous fit.
status = calllib('libtavrel', 'tavrel_linear_fit', handle, [1 1], uint64(2), [0 1], uint64(2));
fprintf('fit with a repeated x: status %d, "%s"\n', status, last_error());
end

function rbf_demo()
% Kernel ids: 0 gaussian, 1 multiquadric, 2 inverse multiquadric, 3 thin
% plate spline, 4 linear. create returns a null handle for a bad argument.
bad = calllib('libtavrel', 'tavrel_rbf_create', uint32(9), 1.0);
if isNull(bad)
    fprintf('rbf create with kernel 9: "%s"\n', last_error());
end

handle = calllib('libtavrel', 'tavrel_rbf_create', uint32(0), 1.5);
if isNull(handle)
    error('tavrel:create', 'tavrel_rbf_create failed: %s', last_error());
end
destroy = onCleanup(@() calllib('libtavrel', 'tavrel_rbf_destroy', handle));

x = linspace(0, pi, 7);
y = sin(x);
check(calllib('libtavrel', 'tavrel_rbf_fit', handle, x, uint64(numel(x)), y, uint64(numel(y))), ...
      'tavrel_rbf_fit');

% The weights: count sizes the buffer, one weight per centre.
count = calllib('libtavrel', 'tavrel_rbf_count', handle);
weights = libpointer('doublePtr', zeros(1, double(count)));
check(calllib('libtavrel', 'tavrel_rbf_weights', handle, weights, count), 'tavrel_rbf_weights');
fprintf('rbf weights: %s\n', mat2str(weights.Value, 6));

queries = linspace(0, pi, 5);
values = libpointer('doublePtr', zeros(size(queries)));
check(calllib('libtavrel', 'tavrel_rbf_eval_many', handle, queries, uint64(numel(queries)), values), ...
      'tavrel_rbf_eval_many');
fprintf('rbf - sin at %s: %s\n', mat2str(queries, 4), mat2str(values.Value - sin(queries), 3));
end

function chebyshev_demo()
% The nodes come from the handle: y sampled there fits what Python's
% fit_function fits, bit for bit (nodes computed here with cos may differ
% in the last bit). They exist from create on; count sizes every buffer.
handle = calllib('libtavrel', 'tavrel_chebyshev_create', uint64(12), 0.0, 2.0, true);
if isNull(handle)
    error('tavrel:create', 'tavrel_chebyshev_create failed: %s', last_error());
end
destroy = onCleanup(@() calllib('libtavrel', 'tavrel_chebyshev_destroy', handle));

count = calllib('libtavrel', 'tavrel_chebyshev_count', handle);
nodes = libpointer('doublePtr', zeros(1, double(count)));
check(calllib('libtavrel', 'tavrel_chebyshev_nodes', handle, nodes, count), 'tavrel_chebyshev_nodes');
y = exp(-nodes.Value);
check(calllib('libtavrel', 'tavrel_chebyshev_fit', handle, y, count), 'tavrel_chebyshev_fit');

coefficients = libpointer('doublePtr', zeros(1, double(count)));
check(calllib('libtavrel', 'tavrel_chebyshev_coefficients', handle, coefficients, count), ...
      'tavrel_chebyshev_coefficients');
fprintf('chebyshev coefficients of exp(-x) on [0, 2]: %s\n', mat2str(coefficients.Value, 4));

value = libpointer('doublePtr', 0);
check(calllib('libtavrel', 'tavrel_chebyshev_eval', handle, 0.7, value), 'tavrel_chebyshev_eval');
fprintf('chebyshev(0.7) - exp(-0.7) = %g\n', value.Value - exp(-0.7));
end

function check(status, what)
% Turns a status of -1 into a MATLAB error carrying the library's message.
if status ~= 0
    error('tavrel:call', '%s failed: %s', what, last_error());
end
end

function text = last_error()
% The calling thread's message: its size first ([] passes a null buffer,
% which gives the bytes needed, NUL included), then a copy into a char
% buffer that large, which calllib returns as its second output. Reading
% does not clear the message; the next create, or the next call on this
% thread that succeeds or fails, does.
needed = calllib('libtavrel', 'tavrel_last_error', [], uint64(0));
[~, text] = calllib('libtavrel', 'tavrel_last_error', blanks(double(needed)), needed);
end
