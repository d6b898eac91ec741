// The runtime's seven fixed English date texts, built from node's own fields
// of a Date: toString, toDateString, toTimeString, toLocaleString,
// toLocaleDateString, toLocaleTimeString, toUTCString. Shared by the date
// oracle scripts.
'use strict';
const days = 'SunMonTueWedThuFriSat', months = 'JanFebMarAprMayJunJulAugSepOctNovDec';
const two = n => String(Math.floor(n / 10) % 10) + String(n % 10);

function layouts(d) {
    if (isNaN(d.getTime())) return Array(7).fill('Invalid Date');
    const dn = days.substr(3 * d.getDay(), 3), mn = months.substr(3 * d.getMonth(), 3);
    const o = -d.getTimezoneOffset(), oa = Math.abs(o);
    const off = (o < 0 ? '-' : '+') + two(Math.floor(oa / 60)) + two(oa % 60);
    const h = d.getHours(), h12 = h % 12 === 0 ? 12 : h % 12, ap = h < 12 ? 'AM' : 'PM';
    const hms = `${two(h)}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
    const hms12 = `${two(h12)}:${two(d.getMinutes())}:${two(d.getSeconds())} ${ap}`;
    const y = d.getFullYear();
    const udn = days.substr(3 * d.getUTCDay(), 3), umn = months.substr(3 * d.getUTCMonth(), 3);
    const uhms = `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`;
    return [`${dn} ${mn} ${d.getDate()} ${hms} GMT${off} ${y}`, `${dn} ${mn} ${d.getDate()} ${y}`, `${hms} GMT${off}`,
            `${dn} ${mn} ${d.getDate()} ${y} ${hms12}`, `${dn} ${mn} ${d.getDate()} ${y}`, hms12,
            `${udn} ${umn} ${d.getUTCDate()} ${uhms} ${d.getUTCFullYear()} UTC`];
}

module.exports = { layouts, two };
