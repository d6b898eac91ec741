// Writes the oracle lines for the date tests, computed by node in the zone
// given by $TZ. Lines (fields separated by '|'):
//   F|t|UTC y,m,d,day,h,mi,s,ms|local y,m,d,day,h,mi,s,ms|timezoneOffset
//   T|t|text0|...|text6          the seven layouts built from node's fields
//   C|near|y,m,d,h,mi,s,ms|local time value|UTC time value
//   S|near|t|code|args|result    a setter (code as in DateSetter, negative
//                                for UTC) applied to t
//   P|text|value                 Date.parse
// "near" is 1 when the local reading lies within three hours of a change of
// the zone's offset, where the two readings of a repeated hour differ.
'use strict';
let seed = 20261217;
function rand() {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
}
function randInt(lo, hi) { return lo + Math.floor(rand() * (hi - lo + 1)); }
const out = [];
const { layouts } = require('./date-layouts.js');
const texts = t => layouts(new Date(t));
function near(t) {
    if (!isFinite(t)) return 0;
    const a = new Date(t - 3 * 3600000).getTimezoneOffset(), b = new Date(t + 3 * 3600000).getTimezoneOffset();
    return a === b ? 0 : 1;
}
// Time values: fixed edges, then random ones from 1982 to 2060 and a few far ones.
const times = [0, -1, 1, 86399999, 86400000, -86400000, 951782400000, 951868800000, 1616823000000,
               1633184400000, 1649000000000, 2147483647000, 4102444800000, -2208988800000, 8.64e15, -8.64e15,
               8.64e15 - 1, -62135596800000, -62198755200000];
for (let i = 0; i < 300; ++i) times.push(randInt(378000000000, 2840000000000));
for (let i = 0; i < 40; ++i) times.push(randInt(-8.6e15 / 1000, 8.6e15 / 1000) * 1000);
for (const t of times) {
    const d = new Date(t);
    out.push(['F', t,
              [d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCDay(), d.getUTCHours(),
               d.getUTCMinutes(), d.getUTCSeconds(), d.getUTCMilliseconds()].join(','),
              [d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),
               d.getSeconds(), d.getMilliseconds()].join(','),
              d.getTimezoneOffset()].join('|'));
    if (Math.abs(t) < 8.6e15 && d.getUTCFullYear() > 0) out.push(['T', t, ...texts(t)].join('|'));
}
// Components, in range and overflowing into neighbouring fields.
const comps = [[99, 0, 1, 0, 0, 0, 0], [2000, 12, 1, 0, 0, 0, 0], [2001, 1, 29, 0, 0, 0, 0], [1970, 0, 1, 0, 0, 0, 0],
               [2021, 2, 14, 12, 0, 0, 0], [2020, -1, 1, 0, 0, 0, 0], [2020, 0, 0, 0, 0, 0, 0],
               [2020, 0, 1, 25, 61, 61, 1001], [2020, 0, 1, -1, -1, -1, -1], [50, 5, 5, 5, 5, 5, 5],
               [275760, 8, 13, 0, 0, 0, 0], [2020, 5, 1, 10.7, 0, 0, 0]];
for (let i = 0; i < 150; ++i)
    comps.push([randInt(1982, 2060), randInt(-2, 13), randInt(0, 32), randInt(-1, 25), randInt(-1, 61),
                randInt(-1, 61), randInt(-1, 1001)]);
for (const c of comps) {
    const local = new Date(...c).getTime();
    out.push(['C', near(local), c.join(','), local, Date.UTC(...c)].join('|'));
}
// Setters: code, name, argument count at most.
const setters = [[1, 'FullYear', 3], [2, 'Month', 2], [3, 'Date', 1], [4, 'Hours', 4], [5, 'Minutes', 3],
                 [6, 'Seconds', 2], [7, 'Milliseconds', 1]];
const argRange = [[1960, 2050], [-13, 24], [-1, 62], [-25, 49], [-61, 121], [-61, 121], [-1001, 2001]];
const setterTimes = [NaN, 0, 951782400000, 1616823000000];
for (let i = 0; i < 60; ++i) setterTimes.push(randInt(378000000000, 2840000000000));
for (const t of setterTimes) {
    for (const [code, name, maxArgs] of setters) {
        for (const utc of [false, true]) {
            const n = randInt(1, maxArgs);
            const args = [];
            for (let k = 0; k < n; ++k) args.push(randInt(...argRange[code - 1 + k]));
            const d = new Date(t);
            const r = d['set' + (utc ? 'UTC' : '') + name](...args);
            out.push(['S', utc ? 0 : near(r) | near(t), t, utc ? -code : code, args.join(','), r].join('|'));
        }
    }
}
// Texts for the parser; the test keeps the list of those it reads otherwise.
const parses = ['Thu Jan 1 01:00:00 GMT+0100 1970', 'Thu Jan 1 00:00:00 1970 UTC', 'Jan 1 2000', 'Jan 1 70',
                '1/2/2000', '12/31/1999 23:59:59', 'Jan 1 2000 12:30 AM', 'Jan 1 2000 12:30 PM', 'Jan 1 2000 1:05 PM',
                'Sat, 01 Jan 2000 10:00:00 GMT', 'Sat, 01 Jan 2000 10:00:00 UTC', 'Jan 1 2000 10:00 UTC+0130',
                'Jan 1 2000 10:00 GMT-0500', 'Jan 1 2000 10:00 GMT+05', 'Mon Feb 29 2016 23:00:00 GMT+1030',
                'July 4 2000', 'Jan 1 2000 13:00 PM', 'jan 1 2000', '2000-01-01', '', 'Jan 2000', '1/2/3/4',
                'Jan 1 2000 10:00 XYZ', 'Jan 1 2000 10:00:00:00', 'Jan 1, 2000, 10:00', '2000 Jan 1',
                'Tue Mar 1 2022 05:06:07 GMT-0800', 'Jan 1 2000 10:00 GMT+0100 UTC+0200', '1/1/99', '2/30/2001',
                'Jan 32 2000', 'Jan 1 2000 24:00', 'Jan 1 2000 0:00 AM', 'Jan 1 1999999999', 'Jan 1 2000 Z'];
for (const p of parses) out.push(['P', p, Date.parse(p)].join('|'));
process.stdout.write(out.join('\n') + '\n');
