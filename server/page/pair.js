'use strict';
// The code comes in the address the QR code or the console printed.
(function () {
  var code = document.getElementById('code');
  // The server fills the code in; a page opened otherwise takes it from its address.
  var given = new URLSearchParams(location.search).get('code');
  if (code.value.indexOf('{{') === 0) code.value = given ? given.toUpperCase() : '';
  var device = document.getElementById('device');
  if (!device.value) device.value = /Mobi|Android|iPhone/.test(navigator.userAgent) ? 'Phone' : 'Tablet';
})();
